// The LZW compression of a GIF image's pixels, giving the codes, code widths, table resets and
// sub-blocks that giflib's encoder gives (so that files stay the bytes they were), without a
// library call per pixel: a frame is compressed once for each way of storing it that is tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class GifCompressor {
  public:
    // Appends the image data of `count` indices below 2^codeBits: the minimum code size
    // (codeBits, at least 2), the codes in sub-blocks of at most 255 bytes, and the empty block
    // that ends them.
    void Compress(const uint8_t* indices, size_t count, int codeBits, std::vector<uint8_t>* out);

  private:
    static constexpr uint32_t kLargestCode = 4095;  // codes are at most 12 bits
    static constexpr uint32_t kKeys = 4096u << 8;   // (string code << 8 | next index)

    // The string table, kept between images and never cleared: codeOf_[key] is the code of the
    // longer string, valid only while that code stands for that very key (keyOf_[code] == key):
    // a table started again hands the codes out anew, so that a stale entry fails the test or
    // names the same string.
    // (calloc'd: the pages of its 2 MB are taken only as codes reach them)
    struct Free {
        void operator()(uint16_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint16_t[], Free> codeOf_{
        static_cast<uint16_t*>(std::calloc(kKeys, sizeof(uint16_t)))};
    uint32_t keyOf_[kLargestCode + 1] = {};
};
