// The picture of a deep-colour file: its pixels as the file stores them (little-endian words of
// 5-5-5 or 5-6-5 bits, or blue, green, red bytes), one row after another without padding, in a
// block of kernel memory the canvas owns. Decoders write into its rows through DeepRow, which
// drops what falls outside the row.
#pragma once

#include <cstdint>
#include <cstring>

#include "container/deep_colour.h"
#include "host/result.h"

class DeepCanvas {
  public:
    DeepCanvas() = default;
    ~DeepCanvas() { Release(); }
    DeepCanvas(const DeepCanvas&) = delete;
    DeepCanvas& operator=(const DeepCanvas&) = delete;

    // A cleared canvas of the header's picture. RESULT_BAD_FORMAT for a header that is not deep
    // colour or beyond the deep budget, RESULT_NO_MEMORY when the kernel has no block for it.
    Result SetUp(const FlicHeader& header);
    void Release();

    // Every pixel 0: black in every layout.
    void Clear();
    DeepLayout layout() const { return layout_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t pixelBytes() const { return pixelBytes_; }
    uint32_t rowBytes() const { return width_ * pixelBytes_; }
    // y < height().
    uint8_t* Row(uint32_t y) { return bytes_ + static_cast<uint64_t>(y) * rowBytes(); }
    const uint8_t* Row(uint32_t y) const { return bytes_ + static_cast<uint64_t>(y) * rowBytes(); }

    // Row y (below height()) as red, green, blue bytes, and an alpha of 255 when `channels` is 4.
    // Five and six bits widen to eight by repeating their top bits, so that the brightest
    // value is 255.
    void RowToRgb(uint32_t y, uint8_t* out, uint32_t channels) const;

  private:
    uint8_t* bytes_ = nullptr;
    DeepLayout layout_ = DeepLayout::kNone;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t pixelBytes_ = 0;
};

// One row of a canvas, written by pixel or by byte. Whatever falls at or past the row's end is
// dropped, and the row remembers that it dropped something.
class DeepRow {
  public:
    DeepRow(uint8_t* bytes, uint32_t rowBytes, uint32_t pixelBytes)
        : bytes_(bytes), rowBytes_(rowBytes), pixelBytes_(pixelBytes) {}

    bool overran() const { return overran_; }

    // `count` copies of the pixel at `pixel` (pixelBytes bytes) from column `x` on.
    void FillPixels(uint64_t x, uint32_t count, const uint8_t* pixel) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t at = (x + k) * pixelBytes_;
            if (at + pixelBytes_ > rowBytes_) {
                overran_ = true;
                return;
            }
            std::memcpy(bytes_ + at, pixel, pixelBytes_);
        }
    }
    // `count` pixels from `from` into columns `x` on.
    void CopyPixels(uint64_t x, const uint8_t* from, uint32_t count) {
        CopyBytes(x * pixelBytes_, from, count * pixelBytes_);
    }
    // Byte `value` into `count` bytes of the row from byte `at` on.
    void FillBytes(uint64_t at, uint32_t count, uint8_t value) {
        const uint32_t room = Room(at, count);
        if (room != 0) std::memset(bytes_ + at, value, room);
    }
    void CopyBytes(uint64_t at, const uint8_t* from, uint32_t count) {
        const uint32_t room = Room(at, count);
        if (room != 0) std::memcpy(bytes_ + at, from, room);
    }

  private:
    // How many of `count` bytes from byte `at` fit in the row.
    uint32_t Room(uint64_t at, uint32_t count) {
        if (at >= rowBytes_) {
            if (count != 0) overran_ = true;
            return 0;
        }
        const uint64_t room = rowBytes_ - at;
        if (count <= room) return count;
        overran_ = true;
        return static_cast<uint32_t>(room);
    }

    uint8_t* bytes_;
    uint32_t rowBytes_;
    uint32_t pixelBytes_;
    bool overran_ = false;
};
