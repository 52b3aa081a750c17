// The module entry that the host's loader calls on load and unload.
#include "host/exports.h"

extern "C" int32_t FLIC_ENTRY_CALL DllMain(void* /*module*/, uint32_t /*reason*/,
                                           void* /*reserved*/) {
    return 1;
}
