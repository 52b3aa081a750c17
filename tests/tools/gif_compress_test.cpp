// The GIF frame compressor against giflib's own encoder: the same image data, byte for byte, for
// every code size and for pictures that fill the string table many times over.
#include "tools/images/gif_compress.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

int ToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// giflib's image data for `pixels` as one row of one image (giflib counts the pixels in ints
// whatever the 16-bit fields of the file say; only the image data is compared): what follows the
// descriptor, without the file's trailer.
std::vector<uint8_t> GiflibImageData(std::vector<uint8_t> pixels, int codeBits) {
    std::vector<uint8_t> bytes;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, ToBuffer, &code);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(1 << codeBits, nullptr);
    const int width = static_cast<int>(pixels.size());
    EXPECT_EQ(EGifPutScreenDesc(gif, width, 1, 8, 0, map), GIF_OK);
    const size_t start = bytes.size() + 10;  // the image descriptor
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, 1, false, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutLine(gif, pixels.data(), width), GIF_OK);
    EXPECT_EQ(EGifCloseFile(gif, &code), GIF_OK);
    GifFreeMapObject(map);
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                bytes.end() - 1);
}

TEST(GifCompressor, GivesGiflibsImageData) {
    struct Case {
        const char* what;
        int codeBits;
        size_t pixels;
        int runLength;  // pixels of one value before the next is drawn; 1 for noise
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 1},
        {"two colours, noise", 1, 5000, 1},
        {"four colours, noise across many table resets", 2, 200000, 1},
        {"32 colours, short runs", 5, 70000, 3},
        {"256 colours, noise across many table resets", 8, 300000, 1},
        {"256 colours, long runs", 8, 100000, 700},
        {"one colour", 8, 921600, 921600},
    };
    std::mt19937 random(7);
    GifCompressor compressor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels(c.pixels);
        uint8_t value = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % static_cast<size_t>(c.runLength) == 0) {
                value = static_cast<uint8_t>(random() & ((1u << c.codeBits) - 1));
            }
            pixels[i] = value;
        }
        std::vector<uint8_t> ours = {0xAA};  // what is already in the buffer stays
        compressor.Compress(pixels.data(), pixels.size(), c.codeBits, &ours);
        ASSERT_EQ(ours.front(), 0xAA);
        ours.erase(ours.begin());
        EXPECT_EQ(ours, GiflibImageData(pixels, c.codeBits));
    }
}

}  // namespace
