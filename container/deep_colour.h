// Deep-colour FLC files: the headers that describe them, how their pixels are laid out, and the
// picture budget of their canvases. The module's exports take 8-bit files only (the host's
// bitmaps are palettised) and keep refusing these; the readers over the format core take them.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "host/limits.h"
#include "host/result.h"

// How a deep-colour pixel is stored: a little-endian word of 5-5-5 or 5-6-5 bits (red highest,
// blue lowest; the top bit of a 5-5-5 word is not used), or three bytes blue, green, red.
enum class DeepLayout : uint8_t { kNone, kRgb555, kRgb565, kBgr24 };

// The layout of the pixels of a header's file, kNone for a palettised or unknown one. An FLC
// (0xAF12) of depth 16 holds 5-5-5 words, as the writers of such files store them and as other
// readers take them; only the extended type (0xAF44) has 5-6-5 words at depth 16.
DeepLayout DeepLayoutOf(const FlicHeader& header);

inline uint32_t DeepPixelBytes(DeepLayout layout) {
    return layout == DeepLayout::kBgr24 ? 3 : 2;
}

// Bits of colour a pixel of the layout carries: 15, 16 or 24.
uint32_t DeepLayoutBits(DeepLayout layout);

// A deep canvas takes the bytes an 8-bit canvas of the largest picture takes (kMaxPicturePixels,
// 256 MiB), not that many pixels: at three bytes a pixel the pixel budget would be 768 MiB, more
// than a 32-bit process can be asked to hold beside the pictures its caller makes of the pages.
inline bool WithinDeepBudget(const FlicHeader& header, DeepLayout layout) {
    const uint64_t pixels = uint64_t{header.width} * header.height;
    return pixels * DeepPixelBytes(layout) <= kMaxPicturePixels;
}

// The check of a deep-colour header, as ValidateHeader checks a palettised one: a deep layout,
// at most kMaxFrames pages, within the deep budget. RESULT_BAD_FORMAT otherwise.
Result ValidateDeepHeader(const FlicHeader& header);
