/*
 * Lays out the stamp colour cube as palette bytes and has the kernel turn them into a handle.
 */
#include "stamp/six_cube.h"

#include <cstring>

void FillSixCubeEntries(uint8_t* entries) {
    std::memset(entries, 0, KERNEL_PALETTE_BYTES);
    for (int r = 0; r < kSixCubeLevels; ++r) {
        for (int g = 0; g < kSixCubeLevels; ++g) {
            for (int b = 0; b < kSixCubeLevels; ++b) {
                // Blue varies fastest: with six levels, r 1, g 2, b 3 gives entry (1 * 6 + 2) * 6
                // + 3 = 51.
                uint8_t* entry = entries + KERNEL_PALETTE_ENTRY_BYTES *
                                               ((r * kSixCubeLevels + g) * kSixCubeLevels + b);
                entry[0] = SixCubeLevel(b);
                entry[1] = SixCubeLevel(g);
                entry[2] = SixCubeLevel(r);
            }
        }
    }
}

Result BuildSixCubePalette(uint32_t* handle) {
    uint8_t entries[KERNEL_PALETTE_BYTES];
    FillSixCubeEntries(entries);
    const uint32_t palette = KernelCreatePalette(entries, kSixCubeColours);
    // On failure the caller's handle keeps its old value.
    if (palette == 0) return RESULT_BAD_FORMAT;
    *handle = palette;
    return RESULT_SUCCESS;
}
