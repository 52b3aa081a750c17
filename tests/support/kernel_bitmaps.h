// Small bitmaps and palettes for the kernel's own tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/kernel.h"
#include "host/records.h"

namespace flictest {

// A zero-filled bitmap record freed at the end of the scope.
class TestBitmap {
  public:
    TestBitmap() { std::memset(&record_, 0, sizeof(record_)); }
    ~TestBitmap() { KernelFreeBitmap(&record_); }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    BitmapRecord* get() { return &record_; }
    BitmapRecord* operator->() { return &record_; }

    // Initialised and allocated at 8 bits, rows taken from `pixels` (width x height, top first).
    bool Make(int32_t width, int32_t height, const std::vector<uint8_t>& pixels = {}) {
        if (KernelInitBitmap(&record_, width, height, 8) != 1) return false;
        if (KernelAllocBitmap(&record_, 1) != 1) return false;
        if (pixels.empty()) return true;
        for (int32_t y = 0; y < height; ++y) {
            if (KernelPutRow(&record_, pixels.data() + static_cast<size_t>(y) * width, y, width) !=
                width) {
                return false;
            }
        }
        return true;
    }

    // Every row, back to back, as the kernel hands them out.
    std::vector<uint8_t> Pixels() {
        std::vector<uint8_t> out(static_cast<size_t>(record_.width) * record_.height);
        for (int32_t y = 0; y < record_.height; ++y) {
            KernelGetRow(&record_, out.data() + static_cast<size_t>(y) * record_.width, y,
                         record_.width);
        }
        return out;
    }

    // The record's bytes, to show that an operation left it alone.
    std::vector<uint8_t> Record() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&record_);
        return std::vector<uint8_t>(p, p + sizeof(record_));
    }

    // Every row of any bitmap; empty when a row cannot be had whole.
    static std::vector<uint8_t> BitmapPixels(BitmapRecord* bitmap) {
        const int32_t width = bitmap->width;
        std::vector<uint8_t> all;
        std::vector<uint8_t> row(static_cast<size_t>(width > 0 ? width : 0));
        for (int32_t y = 0; y < bitmap->height; ++y) {
            if (KernelGetRow(bitmap, row.data(), y, width) != width) return {};
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }

  private:
    BitmapRecord record_;
};

struct TestColour {
    uint8_t red, green, blue;
};

// Palette entries (blue, green, red, 0) of the given colours, padded with black to `count`.
inline std::vector<uint8_t> PaletteEntriesOf(const std::vector<TestColour>& colours,
                                             int32_t count = 256) {
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 4, 0);
    for (size_t k = 0; k < colours.size() && k < static_cast<size_t>(count); ++k) {
        entries[4 * k] = colours[k].blue;
        entries[4 * k + 1] = colours[k].green;
        entries[4 * k + 2] = colours[k].red;
    }
    return entries;
}

// A 256-entry palette handle of the given colours.
inline uint32_t PaletteOf(const std::vector<TestColour>& colours) {
    const std::vector<uint8_t> entries = PaletteEntriesOf(colours);
    return KernelCreatePalette(entries.data(), 256);
}

// The 216 entries of a colour cube with six levels a component, red slowest.
inline std::vector<uint8_t> CubeEntries() {
    std::vector<TestColour> colours;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                colours.push_back({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                   static_cast<uint8_t>(51 * b)});
            }
        }
    }
    return PaletteEntriesOf(colours, 216);
}

}  // namespace flictest
