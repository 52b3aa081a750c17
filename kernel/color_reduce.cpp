// Reducing a bitmap's colours onto a palette the caller gives.
//
// Flags KERNEL_REDUCE_NEAREST (0x10010) combine 0x10, "map onto the caller's entries" (rather
// than choosing a palette), with 0x10000, "nearest colour, no dithering": each pixel becomes the
// index of the entry nearest its colour. That is the only reduction this kernel performs; other
// flags are refused. The three reserved arguments select nothing.
#include <cstring>

#include "host/kernel.h"
#include "host/result.h"
#include "kernel/bitmap_storage.h"
#include "kernel/nearest_colour.h"
#include "kernel/palette_table.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

constexpr int32_t kOnlyDepth = 8;
constexpr int32_t kIndexCount = 256;

// The colour each pixel index stands for: its palette entry, or, without a palette, the index
// as a grey level. Indices past a short palette are black.
void SourceColours(uint32_t paletteHandle, Rgb* colours) {
    uint8_t entries[kMaxPaletteEntries * kPaletteEntryBytes];
    const int32_t count = PaletteEntries(paletteHandle, entries);
    if (count == 0) {
        for (int32_t k = 0; k < kIndexCount; ++k) {
            const uint8_t grey = static_cast<uint8_t>(k);
            colours[k] = Rgb{grey, grey, grey};
        }
        return;
    }
    std::memset(colours, 0, sizeof(Rgb) * kIndexCount);
    EntriesToRgb(entries, count, colours);
}

}  // namespace
}  // namespace qkernel

extern "C" int32_t KernelColorReduce(BitmapRecord* destination, BitmapRecord* source,
                                     int32_t bitsPerPixel, uint32_t flags, const uint8_t* entries,
                                     int32_t /*reserved1*/, int32_t colorCount,
                                     int32_t /*reserved2*/, int32_t /*reserved3*/) {
    using namespace qkernel;
    if (CallMustFail(KERNEL_SERVICE_COLOR_REDUCE)) return RESULT_NO_MEMORY;
    if (destination == nullptr || source == nullptr || entries == nullptr) {
        return RESULT_BAD_FORMAT;
    }
    if (bitsPerPixel != kOnlyDepth) return RESULT_BAD_BITS_PER_PIXEL;
    if (flags != KERNEL_REDUCE_NEAREST) return RESULT_BAD_FORMAT;
    if (colorCount <= 0 || colorCount > kMaxPaletteEntries) return RESULT_BAD_FORMAT;
    Storage from;
    if (!StorageOf(source, &from)) return RESULT_BAD_FORMAT;

    // Pixels are indices, so 256 searches map every pixel there can be.
    Rgb sourceColours[kIndexCount];
    SourceColours(source->palette, sourceColours);
    Rgb targetColours[kMaxPaletteEntries];
    EntriesToRgb(entries, colorCount, targetColours);
    NearestColour nearest(targetColours, colorCount);
    uint8_t map[kIndexCount];
    for (int32_t k = 0; k < kIndexCount; ++k) map[k] = nearest.Find(sourceColours[k]);

    const size_t bytes = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
    if (destination == source) {
        for (size_t k = 0; k < bytes; ++k) from.pixels[k] = map[from.pixels[k]];
    } else {
        uint8_t* pixels = NewPixels(from.width, from.height);
        if (pixels == nullptr) return RESULT_NO_MEMORY;
        for (size_t k = 0; k < bytes; ++k) pixels[k] = map[from.pixels[k]];
        if (!AdoptPixels(destination, pixels, from.width, from.height)) return RESULT_NO_MEMORY;
        destination->width = source->width;
        destination->height = source->height;
        destination->rowOrder = source->rowOrder;
        SetRecordDepth(destination, RecordDepth(source));
    }
    SettlePalette(source);
    destination->palette = InternPalette(entries, colorCount);
    SettlePalette(destination);
    return RESULT_SUCCESS;
}
