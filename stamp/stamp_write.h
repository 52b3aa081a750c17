// Making the postage stamp of a new first frame and writing its PSTAMP chunk.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

// S = 0 for a null source. On a resize failure the stamp bitmap is already released.
Result PrepareStamp(BitmapRecord* stampSource, BitmapRecord* stamp, uint32_t* chunkSize);
Result WriteStampChunk(BitmapRecord* stamp, uint32_t chunkSize, int32_t file);
// The PSTAMP chunk as WriteStampChunk writes it, into `out` (chunkSize bytes, which must be
// width x height + 18 of the stamp) instead of a file. A row the kernel does not give whole is
// RESULT_READ_FAILED.
Result PackStampChunk(BitmapRecord* stamp, uint32_t chunkSize, uint8_t* out);
