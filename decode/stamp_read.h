// Reading the postage stamp of a file's first frame.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

constexpr int32_t kSixCubeColors = 216;

// Level k of the six-level cube: k x 256 / 6.
constexpr uint8_t SixCubeLevel(int k) {
    return static_cast<uint8_t>(k * 256 / 6);
}
// Fills 256 entries of blue, green, red, 0 (1024 bytes): the 216 cube entries, then zeros.
void FillSixCubeEntries(uint8_t* entries);
Result BuildSixCubePalette(uint32_t* handle);
// Moves forward past the rest of a record or chunk whose header (`headerSize` bytes, counted in
// its `size`) has just been read. A size below the header would send the scan back onto bytes it
// has read, and a crafted file could keep it going round for billions of steps: it is refused
// with RESULT_BAD_FORMAT.
Result PassOverRest(int32_t file, uint32_t size, uint32_t headerSize);
// File positioned behind a PSTAMP chunk header; on success the stamp holds storage and the cube
// palette, on failure it holds none (its storage released once, if it had any).
Result DecodeStamp(const FlicHeader& header, int32_t file, uint8_t* table, BitmapRecord* stamp);
