// The filter module as the tool sees it: a shared library loaded at run time, reached only
// through its six exported operations.
#pragma once

#include <string>

#include "host/records.h"

struct FilterModule {
    int32_t (*info)(InfoRequest*) = nullptr;
    int32_t (*load)(LoadRequest*) = nullptr;
    int32_t (*save)(SaveRequest*) = nullptr;
    int32_t (*getStamp)(StampRequest*) = nullptr;
    int32_t (*deletePage)(DeletePageRequest*) = nullptr;
    int32_t (*freeData)(FlicDecodeState*, uint32_t) = nullptr;
};

// Loads libflicfilter.so from the directory of the running executable (once per process) and
// resolves its exports. Null with `error` set when the library or an export is missing.
const FilterModule* LoadFilterModule(std::string* error);
