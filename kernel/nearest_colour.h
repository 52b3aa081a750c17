// Finding the palette entry nearest to a colour, by squared distance in RGB; ties go to the
// lower index. Lookups are cached, as resampled pictures repeat their colours a lot; a search
// walks the entries outwards in green from the colour's own green, and stops on each side once
// green alone is farther than the best entry found.
#pragma once

#include <cstdint>

namespace qkernel {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// The colours of a palette's entries (blue, green, red, 0 each).
void EntriesToRgb(const uint8_t* entries, int32_t count, Rgb* colours);

class NearestColour {
  public:
    // `colours` must outlive this object; `count` is 1..256.
    NearestColour(const Rgb* colours, int32_t count);

    uint8_t Find(Rgb colour) {
        const uint32_t key = Key(colour);
        CacheLine& line = cache_[Hash(key)];
        if (line.key != key) {
            line.key = key;
            line.index = Search(colour);
        }
        return line.index;
    }

  private:
    static constexpr uint32_t kCacheLines = 4096;
    // Colours use 24 bits; the empty mark has bit 24 set.
    static constexpr uint32_t kEmptyKey = 0x1000000;

    struct CacheLine {
        uint32_t key = kEmptyKey;
        uint8_t index = 0;
    };

    static uint32_t Key(Rgb c) {
        return (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) |
               c.blue;
    }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 20; }
    uint8_t Search(Rgb colour) const;

    const Rgb* colours_;
    int32_t count_;
    uint8_t byGreen_[256];  // entry indices in order of green, then index
    uint8_t greenOf_[256];  // the green of byGreen_[k]
    CacheLine cache_[kCacheLines];
};

}  // namespace qkernel
