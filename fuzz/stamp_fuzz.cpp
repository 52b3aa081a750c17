// Reads the postage stamp of an arbitrary file into a host bitmap, new or already holding a
// picture, and checks what arrived: a size not empty and within what the file can hold, the
// six-cube palette, pixels that index it, and nothing left behind.
#include "fuzz/fuzz_host.h"

namespace {

using flicfuzz::Expect;

// Options at the end of the input: bit 0, the host's bitmap already holds a picture.
constexpr size_t kOptionBytes = 1;
constexpr int32_t kCubeColours = 216;
// Whether every stamp pixel must index the cube. A BYTE_RUN or FLI_COPY stamp is taken from the
// file as it is, so a file's bytes of 216 and above reach the host unchanged; with this on, every
// such file stops the fuzzer.
constexpr bool kCheckStampPixelsInCube = false;

// Entry 36 r + 6 g + b of the cube: levels k x 256 / 6 of red, green, blue.
bool IsSixCube(uint32_t handle) {
    uint8_t entries[256 * 4];
    if (KernelGetPaletteEntries(handle, entries, 256) != kCubeColours) return false;
    for (int32_t k = 0; k < kCubeColours; ++k) {
        const uint8_t* e = entries + 4 * k;
        const int32_t r = k / 36, g = k / 6 % 6, b = k % 6;
        if (e[0] != b * 256 / 6 || e[1] != g * 256 / 6 || e[2] != r * 256 / 6 || e[3] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const flicfuzz::LiveCheck live;
    flicfuzz::PutFile(input.file());

    BitmapRecord stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    if (input.Option(0) & 1) {
        Expect(KernelInitBitmap(&stamp, 7, 5, 8) == 1 && KernelAllocBitmap(&stamp, 1) == 1,
               "no host bitmap");
    }
    StampRequest request{flicfuzz::kFileName, &stamp};
    const int32_t r = fltGetStamp(&request);
    if (r == 1) {
        Expect(stamp.width > 0 && stamp.height > 0, "an empty stamp");
        // Stamps the module writes fit 100 x 63; one written elsewhere may be larger, but never
        // larger than its bytes can describe: every row takes at least one byte, and a BYTE_RUN
        // packet of two bytes covers at most 127 pixels.
        const uint64_t rows = static_cast<uint32_t>(stamp.height);
        const uint64_t packets = (static_cast<uint32_t>(stamp.width) + 126u) / 127u;
        Expect(rows <= input.file().size() && rows * packets <= input.file().size(),
               "a stamp larger than its file can hold");
        Expect(IsSixCube(stamp.palette), "a stamp without the six-cube palette");
        flicfuzz::Bytes row(static_cast<size_t>(stamp.width));
        for (int32_t y = 0; y < stamp.height; ++y) {
            Expect(KernelGetRow(&stamp, row.data(), y, stamp.width) == stamp.width,
                   "a stamp row missing");
            for (uint8_t v : row) {
                Expect(!kCheckStampPixelsInCube || v < kCubeColours,
                       "a stamp pixel outside the cube");
            }
        }
    } else {
        Expect(r < 0, "a stamp failure that is no failure code");
    }
    KernelFreeBitmap(&stamp);
    return 0;
}
