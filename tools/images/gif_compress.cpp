#include "tools/images/gif_compress.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr size_t kBlockBytes = 255;  // data bytes a sub-block holds at most

// The codes packed least significant bit first into sub-blocks.
class CodeWriter {
  public:
    explicit CodeWriter(std::vector<uint8_t>* out) : out_(out) {}
    void Put(uint32_t code, int bits) {
        bitBuffer_ |= uint64_t{code} << pending_;
        pending_ += bits;
        while (pending_ >= 8) {
            Byte(static_cast<uint8_t>(bitBuffer_));
            bitBuffer_ >>= 8;
            pending_ -= 8;
        }
    }
    void Finish() {
        while (pending_ > 0) {
            Byte(static_cast<uint8_t>(bitBuffer_));
            bitBuffer_ >>= 8;
            pending_ -= 8;
        }
        if (blockStart_ != kNoBlock) (*out_)[blockStart_] = static_cast<uint8_t>(inBlock_);
        out_->push_back(0);  // the empty block that ends the image data
    }

  private:
    static constexpr size_t kNoBlock = SIZE_MAX;
    void Byte(uint8_t b) {
        if (blockStart_ == kNoBlock || inBlock_ == kBlockBytes) {
            if (blockStart_ != kNoBlock) (*out_)[blockStart_] = static_cast<uint8_t>(inBlock_);
            blockStart_ = out_->size();
            out_->push_back(0);  // the block's length, once known
            inBlock_ = 0;
        }
        out_->push_back(b);
        ++inBlock_;
    }

    std::vector<uint8_t>* out_;
    uint64_t bitBuffer_ = 0;
    int pending_ = 0;
    size_t blockStart_ = kNoBlock;
    size_t inBlock_ = 0;
};

}  // namespace

namespace {

size_t SlotOf(uint32_t key) {
    return (key * 2654435761u) >> 18 & 16383u;
}

// Images of at least this many pixels use the direct table.
constexpr size_t kDirectFrom = 65536;

template <typename Strings>
void CompressWith(Strings& strings, const uint8_t* indices, size_t count, int codeBits,
                  std::vector<uint8_t>* out) {
    constexpr uint32_t kLargestCode = GifCompressor::kLargestCode;
    const int minimum = std::max(codeBits, 2);
    out->reserve(out->size() + count / 2 + 16);
    out->push_back(static_cast<uint8_t>(minimum));
    const uint32_t clear = uint32_t{1} << minimum;
    const uint32_t end = clear + 1;
    const uint32_t first = end + 1;  // the first code of a string of two or more
    uint32_t next = first;           // the code the next new string gets
    int bits = minimum + 1;
    uint32_t widen = uint32_t{1} << bits;  // the code that needs a bit more
    CodeWriter writer(out);
    // A code is written at the current width; once the table has reached the code that needs
    // a bit more, the codes after it are a bit wider.
    auto put = [&](uint32_t code) {
        writer.Put(code, bits);
        if (next >= widen && code <= kLargestCode) widen = uint32_t{1} << ++bits;
    };
    strings.Restart();
    put(clear);
    if (count == 0) {
        put(end);
        writer.Finish();
        return;
    }
    uint32_t string = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const uint8_t pixel = indices[i];
        const uint32_t key = string << 8 | pixel;
        const int found = strings.Find(key, first, next);
        if (found >= 0) {
            string = static_cast<uint32_t>(found);
            continue;
        }
        put(string);
        string = pixel;
        if (next >= kLargestCode) {
            // The table is full: a clear code starts it again.
            put(clear);
            next = first;
            bits = minimum + 1;
            widen = uint32_t{1} << bits;
            strings.Restart();
        } else {
            strings.Add(key, next++);
        }
    }
    put(string);
    put(end);
    writer.Finish();
}

}  // namespace

void GifCompressor::HashedStrings::Restart() {
    if (++generation_ == 0) {  // the stamps wrapped: every slot is emptied for real
        std::fill(std::begin(stamps_), std::end(stamps_), 0u);
        generation_ = 1;
    }
}

int GifCompressor::HashedStrings::Find(uint32_t key, uint32_t /*first*/, uint32_t /*next*/) const {
    for (size_t s = SlotOf(key);; s = (s + 1) & (kSlots - 1)) {
        if (stamps_[s] != generation_) return -1;
        if (keys_[s] == key) return codes_[s];
    }
}

void GifCompressor::HashedStrings::Add(uint32_t key, uint32_t code) {
    size_t s = SlotOf(key);
    while (stamps_[s] == generation_) s = (s + 1) & (kSlots - 1);
    stamps_[s] = generation_;
    keys_[s] = key;
    codes_[s] = static_cast<uint16_t>(code);
}

void GifCompressor::Compress(const uint8_t* indices, size_t count, int codeBits,
                             std::vector<uint8_t>* out) {
    if (count >= kDirectFrom && !direct_) {
        auto direct = std::make_unique<DirectStrings>();
        if (direct->ok()) direct_ = std::move(direct);
    }
    if (count >= kDirectFrom && direct_) {
        CompressWith(*direct_, indices, count, codeBits, out);
    } else {
        CompressWith(hashed_, indices, count, codeBits, out);
    }
}
