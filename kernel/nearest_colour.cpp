// The nearest palette entry behind a small cache, searched outwards in green.
#include "kernel/nearest_colour.h"

namespace qkernel {

void EntriesToRgb(const uint8_t* entries, int32_t count, Rgb* colours) {
    for (int32_t k = 0; k < count; ++k) {
        colours[k] = Rgb{entries[4 * k + 2], entries[4 * k + 1], entries[4 * k]};
    }
}

NearestColour::NearestColour(const Rgb* colours, int32_t count) : colours_(colours), count_(count) {
    // A counting sort by green keeps equal greens in index order.
    uint16_t start[257] = {};
    for (int32_t k = 0; k < count; ++k) ++start[colours[k].green + 1];
    for (int g = 0; g < 256; ++g) start[g + 1] = static_cast<uint16_t>(start[g + 1] + start[g]);
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t at = start[colours[k].green]++;
        byGreen_[at] = static_cast<uint8_t>(k);
        greenOf_[at] = colours[k].green;
    }
}

uint8_t NearestColour::Search(Rgb colour) const {
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    const auto consider = [&](int32_t k) {
        const int32_t dr = colours_[k].red - colour.red;
        const int32_t dg = colours_[k].green - colour.green;
        const int32_t db = colours_[k].blue - colour.blue;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance || (distance == bestDistance && k < best)) {
            best = k;
            bestDistance = distance;
        }
    };
    // The first entry whose green is not below the colour's.
    int32_t up = 0;
    int32_t down = count_;
    while (up < down) {
        const int32_t mid = (up + down) / 2;
        if (greenOf_[mid] < colour.green) {
            up = mid + 1;
        } else {
            down = mid;
        }
    }
    down = up - 1;
    // Outwards on both sides; a side ends where green alone is farther than the best distance
    // (an entry at exactly that distance may still win its tie by a lower index).
    while (up < count_ || down >= 0) {
        if (up < count_) {
            const int32_t dg = greenOf_[up] - colour.green;
            if (dg * dg > bestDistance) {
                up = count_;
            } else {
                consider(byGreen_[up++]);
            }
        }
        if (down >= 0) {
            const int32_t dg = colour.green - greenOf_[down];
            if (dg * dg > bestDistance) {
                down = -1;
            } else {
                consider(byGreen_[down--]);
            }
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace qkernel
