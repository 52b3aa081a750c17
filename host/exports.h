// The module's exported operations and its entry, with C linkage. Export ordinals of the host's
// loader: DllMain 1, fltInfo 100, fltLoad 101, fltSave 102, fltGetStamp 103, fltDeletePage 104,
// fltFreeData 105.
#pragma once

#include <cstdint>

#include "host/records.h"

#define FLT_EXPORT __attribute__((visibility("default")))

extern "C" {
FLT_EXPORT int32_t DllMain(void* module, uint32_t reason, void* reserved);
FLT_EXPORT int32_t fltInfo(InfoRequest* request);
FLT_EXPORT int32_t fltLoad(LoadRequest* request);
FLT_EXPORT int32_t fltSave(SaveRequest* request);
FLT_EXPORT int32_t fltGetStamp(StampRequest* request);
FLT_EXPORT int32_t fltDeletePage(DeletePageRequest* request);
FLT_EXPORT int32_t fltFreeData(FlicDecodeState* state, uint32_t ignored);
}
