// Finding where a frame record starts.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

// Offset of the record with 0-based index `index` (index `frames` is the record behind the last
// counted frame). Restores the file position on success; RESULT_READ_FAILED on a short header,
// RESULT_BAD_FORMAT for a record the record reader refuses.
Result FindFrameOffset(uint32_t index, uint32_t* offset, const FlicHeader& header, int32_t file);
