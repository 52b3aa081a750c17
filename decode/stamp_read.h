// Reading the postage stamp of a file's first frame.
#pragma once

#include "container/layouts.h"
#include "container/record_reader.h"
#include "host/result.h"

// Fills 256 entries of blue, green, red, 0 (1024 bytes): the 216 cube entries, then zeros.
void FillSixCubeEntries(uint8_t* entries);
Result BuildSixCubePalette(uint32_t* handle);
// The PSTAMP chunk `chunk` of a record that `reader` accepted; its payload is read whole. On
// success the stamp holds storage and the cube palette, on failure it holds none (its storage
// released once, if it had any). A stamp of no pixels, or larger than its chunk can describe, is
// RESULT_BAD_FORMAT before anything is allocated.
Result DecodeStamp(const FlicHeader& header, const RecordReader& reader, const ChunkSpan& chunk,
                   uint8_t* table, BitmapRecord* stamp);
// What fltGetStamp does once its request is checked (a file name and a bitmap): the stamp of the
// file's first frame, copied into the request's bitmap.
Result GetStamp(const StampRequest& request);
