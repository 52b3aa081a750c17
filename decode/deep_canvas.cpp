// The deep-colour canvas: its block, and its rows as red, green, blue.
#include "decode/deep_canvas.h"

#include "container/bytes.h"
#include "host/kernel.h"

namespace {

uint8_t Widen5(uint32_t v) {
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t Widen6(uint32_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace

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
    Clear();
    return RESULT_SUCCESS;
}

void DeepCanvas::Release() {
    if (bytes_ != nullptr) KernelFree(bytes_);
    bytes_ = nullptr;
    layout_ = DeepLayout::kNone;
    width_ = height_ = pixelBytes_ = 0;
}

void DeepCanvas::Clear() {
    if (bytes_ != nullptr) std::memset(bytes_, 0, static_cast<size_t>(rowBytes()) * height_);
}

void DeepCanvas::RowToRgb(uint32_t y, uint8_t* out, uint32_t channels) const {
    const uint8_t* in = Row(y);
    if (layout_ == DeepLayout::kBgr24) {
        for (uint32_t x = 0; x < width_; ++x, in += 3, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4) out[3] = 255;
        }
        return;
    }
    const bool wideGreen = layout_ == DeepLayout::kRgb565;
    for (uint32_t x = 0; x < width_; ++x, in += 2, out += channels) {
        const uint32_t w = LoadU16(in);
        if (wideGreen) {
            out[0] = Widen5(w >> 11);
            out[1] = Widen6((w >> 5) & 0x3F);
        } else {
            out[0] = Widen5((w >> 10) & 0x1F);
            out[1] = Widen5((w >> 5) & 0x1F);
        }
        out[2] = Widen5(w & 0x1F);
        if (channels == 4) out[3] = 255;
    }
}
