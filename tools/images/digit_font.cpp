/*
 * Measures and draws digit strings from a table of small bit patterns. Both functions skip other
 * characters and use the same spacing, so DigitsWidth gives the width that DrawDigits spans before
 * clipping.
 */
#include "tools/images/digit_font.h"

namespace {

// One row a byte, the three low bits left to right.
constexpr uint8_t kGlyphs[10][kDigitHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

int DigitsWidth(const std::string& digits, int scale) {
    int count = 0;
    for (char c : digits) count += c >= '0' && c <= '9' ? 1 : 0;
    if (count == 0) return 0;
    // The last digit has no gap after it: two digits at scale 2 take (2 * 4 - 1) * 2 = 14 pixels.
    return (count * (kDigitWidth + kDigitGap) - kDigitGap) * scale;
}

void DrawDigits(std::vector<uint8_t>* rgb, int canvasWidth, int canvasHeight, int x, int y,
                const std::string& digits, int scale, const uint8_t colour[3]) {
    int left = x;
    for (char c : digits) {
        if (c < '0' || c > '9') continue;
        const uint8_t* glyph = kGlyphs[c - '0'];
        for (int row = 0; row < kDigitHeight * scale; ++row) {
            for (int column = 0; column < kDigitWidth * scale; ++column) {
                // Bit 2 is the leftmost cell. At scale 2, columns 0 and 1 read bit 2, columns 4
                // and 5 bit 0.
                const int bit = kDigitWidth - 1 - column / scale;
                if (((glyph[row / scale] >> bit) & 1) == 0) continue;
                const int px = left + column;
                const int py = y + row;
                if (px < 0 || py < 0 || px >= canvasWidth || py >= canvasHeight) continue;
                uint8_t* pixel = rgb->data() + 3 * (static_cast<size_t>(py) * canvasWidth + px);
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
            }
        }
        left += (kDigitWidth + kDigitGap) * scale;
    }
}
