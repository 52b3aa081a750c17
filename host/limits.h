// The largest picture the module takes on, part of its contract with the host: every canvas the
// module asks the kernel for, and every picture it reads or writes, is within this budget.
#pragma once

#include <cstdint>

// 2^28 pixels (16384 x 16384, a 256 MiB canvas at one byte a pixel). A header may declare up to
// 65535 x 65535, 4 GiB, in a file of a few bytes; a 32-bit host cannot address that, and holds
// the host's own picture of the page beside the canvas. A quarter of a 32-bit address space for
// the two together is the most a host can be asked for, and far beyond any picture a FLIC file
// was made for. Larger pictures are refused as RESULT_BAD_FORMAT before anything is allocated.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 28;

inline bool WithinPixelBudget(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPicturePixels;
}
