// The kernel's palette entries (blue, green, red, 0; host/kernel.h) made from the red, green,
// blue triples that files, images and the decoding state hold, and read back into them. Every
// palette handle the module, libflic and the tool make or read goes through these two.
#pragma once

#include <cstdint>

#include "container/format.h"
#include "host/kernel.h"

// The first `count` triples of `rgb` as `count` entries of `entries`.
inline void EntriesFromRgb(const uint8_t* rgb, uint32_t count, uint8_t* entries) {
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* entry = entries + KERNEL_PALETTE_ENTRY_BYTES * k;
        const uint8_t* colour = rgb + kColourBytes * k;
        entry[0] = colour[2];
        entry[1] = colour[1];
        entry[2] = colour[0];
        entry[3] = 0;
    }
}

// The first `count` entries of `entries` as `count` triples of `rgb`.
inline void RgbFromEntries(const uint8_t* entries, uint32_t count, uint8_t* rgb) {
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* entry = entries + KERNEL_PALETTE_ENTRY_BYTES * k;
        uint8_t* colour = rgb + kColourBytes * k;
        colour[0] = entry[2];
        colour[1] = entry[1];
        colour[2] = entry[0];
    }
}
