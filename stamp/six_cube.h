// The six-level colour cube of postage stamps: the palette every stamp read gets, and the colours
// every stamp written is reduced onto.
#pragma once

#include <cstdint>

#include "container/format.h"
#include "host/kernel.h"
#include "host/result.h"

static_assert(kSixCubeColours == KERNEL_PALETTE_CUBE_ENTRIES);

// Fills KERNEL_PALETTE_BYTES of palette entries (blue, green, red, 0): the 216 cube entries in
// index order, then zeros.
void FillSixCubeEntries(uint8_t* entries);
// A palette handle of the 216 cube entries; RESULT_BAD_FORMAT when the kernel makes none.
Result BuildSixCubePalette(uint32_t* handle);
