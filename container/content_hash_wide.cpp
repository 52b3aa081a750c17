// Compiled with -mavx2 on x86-64 (see CMakeLists.txt) and entered only after the processor has
// been asked: nothing here may be reached before WideContentHashAvailable() says yes. It includes
// no header that defines inline functions the linker could keep from here for other files, which
// would then run AVX2 code unasked. xxHash's own functions are static here (XXH_INLINE_ALL).
#include "container/content_hash_wide.h"

#if defined(FLIC_CONTENT_HASH_AVX2) && defined(__AVX2__)

#define XXH_INLINE_ALL
#include <xxhash.h>

void AddToContentHashWide(void* state, const uint8_t* bytes, size_t count) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, count);
}

#else

void AddToContentHashWide(void*, const uint8_t*, size_t) {}

#endif
