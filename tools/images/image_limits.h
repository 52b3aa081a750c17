// How large a picture the tool takes in, checked against the sizes a file declares before
// anything of that size is allocated.
#pragma once

#include <cstdint>
#include <string>

#include "container/format.h"  // kMaxPictureSide: a header's 16-bit sides

// A page passes through several whole-picture buffers on its way into a file (the decoded
// image at up to four bytes a pixel, its reduction to indices, the kernel's bitmap, the
// module's canvases): 16 M pixels (4096 x 4096) keeps that within a few hundred megabytes, and
// is far beyond any animation made of FLIC pages.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 24;

// "at most 65535 a side and 16777216 pixels, 4096 x 4096"
inline std::string PictureLimitText() {
    return "at most " + std::to_string(kMaxPictureSide) + " a side and " +
           std::to_string(kMaxImagePixels) + " pixels, 4096 x 4096";
}

// Empty when a picture of `width` x `height` is within both limits; else the refusal in words,
// naming the limit.
inline std::string PictureSizeRefusal(uint64_t width, uint64_t height) {
    if (width <= kMaxPictureSide && height <= kMaxPictureSide &&
        width * height <= kMaxImagePixels) {
        return "";
    }
    return "picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " is too large (" + PictureLimitText() + ")";
}
