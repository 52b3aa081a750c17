// The filter module as the tool sees it: a shared library loaded at run time, reached only
// through its six exported operations.
#pragma once

#include <string>

#include "host/call_convention.h"
#include "host/records.h"

struct FilterModule {
    int32_t(FLIC_CALL* info)(InfoRequest*) = nullptr;
    int32_t(FLIC_CALL* load)(LoadRequest*) = nullptr;
    int32_t(FLIC_CALL* save)(SaveRequest*) = nullptr;
    int32_t(FLIC_CALL* getStamp)(StampRequest*) = nullptr;
    int32_t(FLIC_CALL* deletePage)(DeletePageRequest*) = nullptr;
    int32_t(FLIC_CALL* freeData)(FlicDecodeState*, uint32_t) = nullptr;
};

// Loads libflicfilter.so from the directory of the running executable, or from ../lib beside it
// in an installed tree (once per process), and resolves its exports. Null with `error` set when the
// library or an export is missing.
const FilterModule* LoadFilterModule(std::string* error);
