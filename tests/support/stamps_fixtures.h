// Fixtures for postage-stamp tests: PSTAMP chunks, BYTE_RUN payloads and kernel bitmaps built
// from plain pixel lists.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/result.h"
#include "tests/support/kernel_bitmaps.h"
#include "tests/support/test_support.h"

namespace flictest {

// A PSTAMP chunk: stamp header (height, width, xlate 1) and one sub-chunk of `subType`.
Bytes StampChunk(uint16_t width, uint16_t height, uint16_t subType, const Bytes& payload);
// A BYTE_RUN payload of `pixels` (rows of `width` bytes, top first), each row as literal packets.
Bytes ByteRunPayload(const Bytes& pixels, uint32_t width);
// A BYTE_RUN chunk of the same.
Bytes ByteRunChunk(const Bytes& pixels, uint32_t width);
// w x h pixels where pixel k is (k x step + offset) mod 256.
Bytes PatternPixels(uint32_t width, uint32_t height, uint32_t step = 1, uint32_t offset = 0);

// 4-byte entries (blue, green, red, 0) of a palette handle; empty when the kernel knows none.
Bytes PaletteEntries(uint32_t handle);

}  // namespace flictest
