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

    static constexpr uint32_t kLargestCode = 4095;  // codes are at most 12 bits

    // The string table, (string code << 8 | next index) -> the code of the longer string, for
    // small images: an open-addressed hash emptied by a new generation rather than by clearing.
    class HashedStrings {
      public:
        void Restart();
        int Find(uint32_t key, uint32_t first, uint32_t next) const;
        void Add(uint32_t key, uint32_t code);

      private:
        static constexpr size_t kSlots = 16384;  // a power of two, at most a quarter full
        uint32_t generation_ = 0;
        uint32_t stamps_[kSlots] = {};
        uint32_t keys_[kSlots] = {};
        uint16_t codes_[kSlots] = {};
    };

    // For large ones: a direct table of every key, never cleared. codeOf_[key] is valid only
    // while that code stands for that very key (keyOf_[code] == key): a table started again
    // hands the codes out anew, so that a stale entry fails the test or names the same string.
    // Its 2 MB are calloc'd, taken a page at a time as codes reach them, and only by a thread
    // that compresses a large image.
    class DirectStrings {
      public:
        void Restart() {}
        int Find(uint32_t key, uint32_t first, uint32_t next) const {
            const uint32_t code = codeOf_[key];
            return code >= first && code < next && keyOf_[code] == key ? static_cast<int>(code)
                                                                       : -1;
        }
        void Add(uint32_t key, uint32_t code) {
            codeOf_[key] = static_cast<uint16_t>(code);
            keyOf_[code] = key;
        }
        bool ok() const { return codeOf_ != nullptr; }

      private:
        static constexpr uint32_t kKeys = (kLargestCode + 1) << 8;
        struct Free {
            void operator()(uint16_t* p) const { std::free(p); }
        };
        std::unique_ptr<uint16_t[], Free> codeOf_{
            static_cast<uint16_t*>(std::calloc(kKeys, sizeof(uint16_t)))};
        uint32_t keyOf_[kLargestCode + 1] = {};
    };

  private:
    HashedStrings hashed_;
    std::unique_ptr<DirectStrings> direct_;
};
