// The deep-colour canvas: its block, and its rows as red, green, blue.
#include "decode/deep_canvas.h"

#include "container/bytes.h"
#include "host/kernel.h"

namespace {

// v must be at most 31. For example 16 gives 128 | 4 = 132, and 31 gives 248 | 7 = 255.
uint8_t Widen5(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
// v must be at most 63: 32 gives 128 | 2 = 130.
uint8_t Widen6(uint32_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace

// The old block goes first, so after a failure the canvas is empty, with no layout and zero sizes.
Result DeepCanvas::SetUp(const FlicHeader& header) {
    Release();
    const DeepLayout layout = DeepLayoutOf(header);
    if (layout == DeepLayout::kNone || !WithinDeepBudget(header, layout)) return RESULT_BAD_FORMAT;
    const uint32_t pixelBytes = DeepPixelBytes(layout);
    // Within the budget, so the product fits 32 bits; a picture of no pixels still gets a block.
    const uint32_t size = uint32_t{header.width} * header.height * pixelBytes;
    bytes_ = static_cast<uint8_t*>(KernelAlloc(size == 0 ? 1 : size));
    if (bytes_ == nullptr) return RESULT_NO_MEMORY;
    layout_ = layout;
    width_ = header.width;
    height_ = header.height;
    pixelBytes_ = pixelBytes;
    // Must follow the sizes set above: with them still zero, nothing would be cleared.
    Clear();
    return RESULT_SUCCESS;
}

// May be called repeatedly: the null pointer keeps the destructor from freeing the block again.
void DeepCanvas::Release() {
    if (bytes_ != nullptr) KernelFree(bytes_);
    bytes_ = nullptr;
    layout_ = DeepLayout::kNone;
    width_ = height_ = pixelBytes_ = 0;
}

void DeepCanvas::Clear() {
    if (bytes_ != nullptr) std::memset(bytes_, 0, static_cast<size_t>(rowBytes()) * height_);
}

namespace {

// One loop for each layout and channel count, so that nothing is decided per pixel.
template <uint32_t kChannels>
void BgrRowToRgb(const uint8_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, in += 3, out += kChannels) {
        // out must not overlap in, since this write would destroy the blue byte read two lines
        // below.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (kChannels == 4) out[3] = 255;
    }
}

template <uint32_t kChannels, bool kWideGreen>
void WordRowToRgb(const uint8_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, in += 2, out += kChannels) {
        const uint32_t w = LoadU16(in);
        if constexpr (kWideGreen) {
            // Needs no mask: shifting a 16-bit word by 11 leaves five bits.
            out[0] = Widen5(w >> 11);
            out[1] = Widen6((w >> 5) & 0x3F);
        } else {
            // The mask drops the word's top bit, which holds no colour here. Without it 0x8000
            // would give 32, widened to a red of 8 instead of 0.
            out[0] = Widen5((w >> 10) & 0x1F);
            out[1] = Widen5((w >> 5) & 0x1F);
        }
        out[2] = Widen5(w & 0x1F);
        if constexpr (kChannels == 4) out[3] = 255;
    }
}

template <uint32_t kChannels>
void LayoutRowToRgb(DeepLayout layout, const uint8_t* in, uint8_t* out, uint32_t width) {
    switch (layout) {
        case DeepLayout::kRgb555:
            WordRowToRgb<kChannels, false>(in, out, width);
            break;
        case DeepLayout::kRgb565:
            WordRowToRgb<kChannels, true>(in, out, width);
            break;
        case DeepLayout::kBgr24:
            BgrRowToRgb<kChannels>(in, out, width);
            break;
        // Leaves out untouched.
        case DeepLayout::kNone:
            break;
    }
}

}  // namespace

// out needs room for width() * 4 bytes when channels is 4; any other value writes three bytes a
// pixel.
void DeepCanvas::RowToRgb(uint32_t y, uint8_t* out, uint32_t channels) const {
    if (channels == 4) {
        LayoutRowToRgb<4>(layout_, Row(y), out, width_);
    } else {
        LayoutRowToRgb<3>(layout_, Row(y), out, width_);
    }
}
