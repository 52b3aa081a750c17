// The image chunk decoders on a file positioned at the first byte of a payload that runs to the
// end of the file, for tests that keep a payload in a file of its own: the rest of the file is
// read in one go, handed to the decoder as its payload, and the position is left behind the bytes
// the decoder used.
#pragma once

#include "decode/chunk_decoders.h"

Result DecodeDeltaFlc(const FlicHeader& header, BitmapRecord* target, int32_t file);
Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, int32_t file);
Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file);
Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file);
