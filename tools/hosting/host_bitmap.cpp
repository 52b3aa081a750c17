/*
 * Carries pictures across the kernel's interface: Build copies an image's rows into a fresh 8-bit
 * bitmap and gives it a palette handle, and PaletteRgbOf turns a handle back into RGB bytes.
 */
#include "tools/hosting/host_bitmap.h"

#include "container/palette_entries.h"

Result ImageBitmap::Build(const IndexedImage& image) {
    BitmapRecord* bitmap = bitmap_.get();
    const auto width = static_cast<int32_t>(image.width);
    const auto height = static_cast<int32_t>(image.height);
    Result r = KernelInitBitmap(bitmap, width, height, 8);
    if (r != RESULT_SUCCESS) return r;
    r = KernelAllocBitmap(bitmap, 1);
    if (r != RESULT_SUCCESS) return r;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(image.width) * y;
        if (KernelPutRow(bitmap, row, y, width) != width) return RESULT_WRITE_FAILED;
    }
    uint8_t entries[KERNEL_PALETTE_BYTES];
    // The colour count is fixed, not taken from the vector, so paletteRgb must hold
    // kPaletteColours whole colours.
    EntriesFromRgb(image.paletteRgb.data(), kPaletteColours, entries);
    const uint32_t handle = KernelCreatePalette(entries, KERNEL_PALETTE_ENTRIES);
    if (handle == 0) return RESULT_NO_MEMORY;
    bitmap->palette = handle;
    bitmap->rowOrder = 0;
    return RESULT_SUCCESS;
}

std::vector<uint8_t> PaletteRgbOf(uint32_t handle, int* count) {
    uint8_t entries[KERNEL_PALETTE_BYTES] = {};
    int32_t n = handle == 0 ? 0 : KernelGetPaletteEntries(handle, entries, KERNEL_PALETTE_ENTRIES);
    // Both bounds matter: a negative count would become huge in the unsigned cast below, and one
    // too large would read past `entries`.
    if (n < 0) n = 0;
    if (n > KERNEL_PALETTE_ENTRIES) n = KERNEL_PALETTE_ENTRIES;
    std::vector<uint8_t> rgb(kPaletteBytes, 0);
    RgbFromEntries(entries, static_cast<uint32_t>(n), rgb.data());
    *count = n;
    return rgb;
}
