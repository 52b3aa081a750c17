// Reading the postage stamp of a file's first frame: finding its PSTAMP chunk, decoding it into a
// stamp bitmap with the six-cube palette, and what fltGetStamp does with it.
#pragma once

#include "container/layouts.h"
#include "container/record_reader.h"
#include "host/result.h"
#include "stamp/six_cube.h"

// The PSTAMP chunk of the file's first record, at the header's first frame offset. The record's
// type is not tested: its chunks are looked through as a frame's, each checked against the record
// as it is read. RESULT_NO_STAMP when it has none.
Result FindFirstFrameStamp(const FlicHeader& header, const RecordReader& reader, ChunkSpan* stamp);
// The PSTAMP chunk `chunk` of a record that `reader` accepted; its payload is read whole. On
// success the stamp holds storage and the cube palette, on failure it holds none (its storage
// released once, if it had any). A stamp of no pixels, or larger than its chunk can describe, is
// RESULT_BAD_FORMAT before anything is allocated. `table` receives an XLAT256 stamp's translation
// table (kStampTableSize bytes).
Result DecodeStamp(const FlicHeader& header, const RecordReader& reader, const ChunkSpan& chunk,
                   uint8_t* table, BitmapRecord* stamp);
// What fltGetStamp does once its request is checked (a file name and a bitmap): the stamp of the
// file's first frame, copied into the request's bitmap.
Result GetStamp(const StampRequest& request);
