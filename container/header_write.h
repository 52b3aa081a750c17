// Writing the header of a new file and patching the header of an existing one.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

constexpr int32_t UPDATE_ADD_FRAME = 4;     // frames + 1, size + delta, patch applied
constexpr int32_t UPDATE_APPEND_FRAME = 5;  // same as 4
constexpr int32_t UPDATE_REMOVE_FRAME = 6;  // frames - 1, size - delta, patch applied
constexpr int32_t UPDATE_GROW = 7;          // size + delta, patch ignored

Result WriteNewHeader(int32_t file, const SaveRequest& request);
Result UpdateHeader(int32_t file, uint32_t delta, int32_t mode, const HeaderPatch* patch);
