#include "container/content_hash.h"

#include <new>

#include "container/content_hash_wide.h"
#include "container/file_io.h"
#include "container/owners.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

constexpr uint32_t kReadBlockBytes = 256 * 1024;  // past the kernel's own buffer: read directly
constexpr uint32_t kSmallRangeBytes = 4096;

// Below this many bytes the plain update is as fast: the wide one gains on whole stripes only.
constexpr uint32_t kWideFromBytes = 1024;

// Asked once: the answer cannot change while the process runs.
bool Wide() {
    static const bool wide = WideContentHashAvailable();
    return wide;
}

}  // namespace

bool WideContentHashAvailable() {
#if defined(FLIC_CONTENT_HASH_AVX2) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

ContentHash::ContentHash() {
    static_assert(sizeof(XXH3_state_t) <= kStateBytes && alignof(XXH3_state_t) <= 64,
                  "ContentHash holds XXH3's state in place");
    XXH3_64bits_reset(new (state_) XXH3_state_t);
}

void ContentHash::Add(const uint8_t* bytes, uint32_t count) {
    auto* state = std::launder(reinterpret_cast<XXH3_state_t*>(state_));
    if (count >= kWideFromBytes && Wide()) {
        AddToContentHashWide(state, bytes, count);
    } else {
        XXH3_64bits_update(state, bytes, count);
    }
}

uint64_t ContentHash::Value() const {
    return XXH3_64bits_digest(std::launder(reinterpret_cast<const XXH3_state_t*>(state_)));
}

Result HashFileBytes(int32_t file, uint32_t from, uint32_t to, ContentHash* hash) {
    if (to < from) return RESULT_READ_FAILED;
    Result r = SeekTo(file, from);
    if (r != RESULT_SUCCESS) return r;
    uint32_t left = to - from;
    if (left == 0) return RESULT_SUCCESS;
    // A record or two, as page seeking checks, needs no block of its own.
    if (left <= kSmallRangeBytes) {
        uint8_t bytes[kSmallRangeBytes];
        r = ReadRecord(file, bytes, left);
        if (r != RESULT_SUCCESS) return r;
        hash->Add(bytes, left);
        return RESULT_SUCCESS;
    }
    KernelBlock block(left < kReadBlockBytes ? left : kReadBlockBytes);
    if (!block.ok()) return RESULT_NO_MEMORY;
    while (left > 0) {
        const uint32_t part = left < kReadBlockBytes ? left : kReadBlockBytes;
        r = ReadRecord(file, block.get(), part);
        if (r != RESULT_SUCCESS) return r;
        hash->Add(block.get(), part);
        left -= part;
    }
    return RESULT_SUCCESS;
}
