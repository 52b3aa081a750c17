// The kernel's palettes: each distinct list of entries (blue, green, red, 0) is held once and
// named by a non-zero 32-bit handle that stays valid for the life of the kernel.
#pragma once

#include <cstdint>

namespace qkernel {

constexpr int32_t kMaxPaletteEntries = 256;
constexpr uint32_t kPaletteEntryBytes = 4;

// The handle of these entries (1..256 of them), made on first sight; 0 when the kernel cannot
// hold another palette.
uint32_t InternPalette(const uint8_t* entries, int32_t count);

// Copies a handle's entries into `entries` (room for 256) and returns their count; 0 for a
// handle the kernel never made.
int32_t PaletteEntries(uint32_t handle, uint8_t* entries);

}  // namespace qkernel
