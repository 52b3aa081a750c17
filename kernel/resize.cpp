// Rescaling a bitmap in place.
//
// Mode KERNEL_RESIZE_QUALITY (2) selects an area-averaging (box) filter: every target pixel is
// the mean of the source area it covers, each source pixel weighted by the part of it inside
// that area. For an 8-bit picture with a palette handle the mean is taken in RGB through the
// palette and mapped back to the nearest palette entry. Without a palette handle indices carry
// no colour to average, so they are sampled nearest-neighbour; other modes always sample
// nearest-neighbour.
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "host/kernel.h"
#include "host/result.h"
#include "kernel/bitmap_storage.h"
#include "kernel/nearest_colour.h"
#include "kernel/palette_table.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

// The source pixels that one target pixel covers along one axis, with their weights. In units
// where a source pixel is `targetSize` long and a target pixel `sourceSize` long, both axes span
// sourceSize x targetSize, and a weight is the length of the overlap.
struct AxisTaps {
    std::vector<int32_t> first;    // first source pixel of each target pixel
    std::vector<uint32_t> offset;  // where each target pixel's weights start in `weights`
    std::vector<uint32_t> weights;
};

AxisTaps MakeTaps(int32_t sourceSize, int32_t targetSize) {
    AxisTaps taps;
    taps.first.resize(static_cast<size_t>(targetSize));
    taps.offset.resize(static_cast<size_t>(targetSize) + 1);
    const int64_t s = sourceSize;
    const int64_t t = targetSize;
    for (int64_t j = 0; j < t; ++j) {
        const int64_t from = j * s;
        const int64_t to = (j + 1) * s;
        const int64_t firstPixel = from / t;
        taps.first[static_cast<size_t>(j)] = static_cast<int32_t>(firstPixel);
        taps.offset[static_cast<size_t>(j)] = static_cast<uint32_t>(taps.weights.size());
        for (int64_t i = firstPixel; i * t < to; ++i) {
            const int64_t overlap = std::min(to, (i + 1) * t) - std::max(from, i * t);
            taps.weights.push_back(static_cast<uint32_t>(overlap));
        }
    }
    taps.offset[static_cast<size_t>(t)] = static_cast<uint32_t>(taps.weights.size());
    return taps;
}

// Area-averaged resampling of an indexed picture through its colours.
void BoxFilter(const Storage& from, uint8_t* to, int32_t width, int32_t height, const Rgb* colours,
               int32_t colourCount) {
    const AxisTaps across = MakeTaps(from.width, width);
    const AxisTaps down = MakeTaps(from.height, height);
    const size_t channels = static_cast<size_t>(width) * 3;
    std::vector<uint32_t> filtered(channels);  // one source row, filtered across
    std::vector<uint64_t> sums(channels);      // one target row, before dividing
    auto nearest = std::make_unique<NearestColour>(colours, colourCount);
    // Every target pixel's weights add up to the source size along each axis.
    const uint64_t total = static_cast<uint64_t>(from.width) * static_cast<uint64_t>(from.height);

    for (int32_t y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const uint32_t yBegin = down.offset[y];
        const uint32_t yEnd = down.offset[y + 1];
        for (uint32_t ty = yBegin; ty < yEnd; ++ty) {
            const int32_t sourceRow = down.first[y] + static_cast<int32_t>(ty - yBegin);
            const uint8_t* row = from.pixels + static_cast<size_t>(sourceRow) * from.width;
            for (int32_t x = 0; x < width; ++x) {
                uint32_t r = 0, g = 0, b = 0;
                const uint32_t xBegin = across.offset[x];
                const uint32_t xEnd = across.offset[x + 1];
                const uint8_t* pixel = row + across.first[x];
                for (uint32_t tx = xBegin; tx < xEnd; ++tx, ++pixel) {
                    const uint32_t w = across.weights[tx];
                    const Rgb c = *pixel < colourCount ? colours[*pixel] : Rgb{0, 0, 0};
                    r += w * c.red;
                    g += w * c.green;
                    b += w * c.blue;
                }
                filtered[3 * x] = r;
                filtered[3 * x + 1] = g;
                filtered[3 * x + 2] = b;
            }
            const uint64_t wy = down.weights[ty];
            for (size_t k = 0; k < channels; ++k) sums[k] += wy * filtered[k];
        }
        uint8_t* out = to + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const Rgb mean{static_cast<uint8_t>((sums[3 * x] + total / 2) / total),
                           static_cast<uint8_t>((sums[3 * x + 1] + total / 2) / total),
                           static_cast<uint8_t>((sums[3 * x + 2] + total / 2) / total)};
            out[x] = nearest->Find(mean);
        }
    }
}

// Each target pixel takes the source pixel under its centre.
void NearestNeighbour(const Storage& from, uint8_t* to, int32_t width, int32_t height) {
    std::vector<int32_t> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        columns[x] = static_cast<int32_t>((2 * int64_t{x} + 1) * from.width / (2 * int64_t{width}));
    }
    for (int32_t y = 0; y < height; ++y) {
        const int64_t sourceRow = (2 * int64_t{y} + 1) * from.height / (2 * int64_t{height});
        const uint8_t* row = from.pixels + static_cast<size_t>(sourceRow) * from.width;
        uint8_t* out = to + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) out[x] = row[columns[x]];
    }
}

Result Resample(const Storage& from, uint8_t* to, int32_t width, int32_t height, int32_t mode,
                uint32_t paletteHandle) {
    // An empty source leaves the zero-filled target as it is.
    if (from.width == 0 || from.height == 0) return RESULT_SUCCESS;
    try {
        uint8_t entries[kMaxPaletteEntries * kPaletteEntryBytes];
        const int32_t count =
            mode == KERNEL_RESIZE_QUALITY ? PaletteEntries(paletteHandle, entries) : 0;
        if (count > 0) {
            Rgb colours[kMaxPaletteEntries];
            EntriesToRgb(entries, count, colours);
            BoxFilter(from, to, width, height, colours, count);
        } else {
            NearestNeighbour(from, to, width, height);
        }
    } catch (const std::exception&) {
        // Working storage the system cannot give (bad_alloc, or a size a vector cannot hold).
        return RESULT_NO_MEMORY;
    }
    return RESULT_SUCCESS;
}

}  // namespace
}  // namespace qkernel

extern "C" int32_t KernelResizeBitmap(BitmapRecord* bitmap, int32_t width, int32_t height,
                                      int32_t mode) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_RESIZE_BITMAP)) return RESULT_NO_MEMORY;
    if (bitmap == nullptr || width < 0 || height < 0) return RESULT_BAD_FORMAT;
    qkernel::Storage from;
    if (!qkernel::StorageOf(bitmap, &from)) return RESULT_BAD_FORMAT;
    qkernel::SettlePalette(bitmap);
    if (width == from.width && height == from.height) {
        bitmap->width = width;
        bitmap->height = height;
        return RESULT_SUCCESS;
    }
    uint8_t* pixels = qkernel::NewPixels(width, height);
    if (pixels == nullptr) return RESULT_NO_MEMORY;
    const Result r = qkernel::Resample(from, pixels, width, height, mode, bitmap->palette);
    if (r != RESULT_SUCCESS) {
        qkernel::FreePixels(pixels);
        return r;
    }
    if (!qkernel::AdoptPixels(bitmap, pixels, width, height)) return RESULT_NO_MEMORY;
    bitmap->width = width;
    bitmap->height = height;
    return RESULT_SUCCESS;
}
