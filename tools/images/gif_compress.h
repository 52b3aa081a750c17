// The LZW compression of a GIF image's pixels, giving the codes, code widths, table resets and
// sub-blocks that giflib's encoder gives (so that files stay the bytes they were), without a
// library call per pixel: a frame is compressed once for each way of storing it that is tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GifCompressor {
  public:
    // Appends the image data of `count` indices below 2^codeBits: the minimum code size
    // (codeBits, at least 2), the codes in sub-blocks of at most 255 bytes, and the empty block
    // that ends them.
    void Compress(const uint8_t* indices, size_t count, int codeBits, std::vector<uint8_t>* out);

  private:
    static constexpr uint32_t kLargestCode = 4095;  // codes are at most 12 bits
    static constexpr size_t kSlots = 16384;         // a power of two, at most a quarter full

    void Empty();
    int Find(uint32_t key) const;
    void Insert(uint32_t key, uint16_t code);

    // The string table: (string code << 8 | next index) -> the code of the longer string,
    // emptied by a new generation rather than by clearing the slots.
    uint32_t generation_ = 0;
    uint32_t stamps_[kSlots] = {};
    uint32_t keys_[kSlots] = {};
    uint16_t codes_[kSlots] = {};
};
