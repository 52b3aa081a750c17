// Brute-force nearest palette entry behind a small cache.
#include "kernel/nearest_colour.h"

namespace qkernel {

void EntriesToRgb(const uint8_t* entries, int32_t count, Rgb* colours) {
    for (int32_t k = 0; k < count; ++k) {
        colours[k] = Rgb{entries[4 * k + 2], entries[4 * k + 1], entries[4 * k]};
    }
}

NearestColour::NearestColour(const Rgb* colours, int32_t count)
    : colours_(colours), count_(count) {}

uint8_t NearestColour::Search(Rgb colour) const {
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t k = 0; k < count_; ++k) {
        const int32_t dr = colours_[k].red - colour.red;
        const int32_t dg = colours_[k].green - colour.green;
        const int32_t db = colours_[k].blue - colour.blue;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace qkernel
