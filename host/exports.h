// The module's exported operations and its entry, with C linkage. Export ordinals of the host's
// loader: DllMain 1, fltInfo 100, fltLoad 101, fltSave 102, fltGetStamp 103, fltDeletePage 104,
// fltFreeData 105.
#pragma once

#include <cstdint>

#include "host/call_convention.h"
#include "host/records.h"

// On Windows the module-definition file (host/exports.def) names the exports and their
// ordinals; on ELF the version script (host/exports.map) keeps everything else hidden.
#if defined(_WIN32)
#define FLT_EXPORT
#else
#define FLT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FLT_EXPORT int32_t FLIC_ENTRY_CALL DllMain(void* module, uint32_t reason, void* reserved);
FLT_EXPORT int32_t FLIC_CALL fltInfo(InfoRequest* request);
FLT_EXPORT int32_t FLIC_CALL fltLoad(LoadRequest* request);
FLT_EXPORT int32_t FLIC_CALL fltSave(SaveRequest* request);
FLT_EXPORT int32_t FLIC_CALL fltGetStamp(StampRequest* request);
FLT_EXPORT int32_t FLIC_CALL fltDeletePage(DeletePageRequest* request);
FLT_EXPORT int32_t FLIC_CALL fltFreeData(FlicDecodeState* state, uint32_t ignored);
}
