// A picture ready to become a page: one palette index a pixel and up to 256 colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/format.h"

// The colours a page's palette holds, and its red, green, blue bytes.
constexpr int kPageColours = static_cast<int>(kPaletteColours);
constexpr size_t kPageColourBytes = kPaletteBytes;

struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;      // width x height indices, top row first
    std::vector<uint8_t> paletteRgb;  // 768 bytes; unused entries are 0
    int colours = 0;                  // palette entries the picture came with or was given
    // When reduction is deferred (SetDeferReduction) and the picture has more than 256
    // colours: the picture laid over the background, 4 bytes a pixel, and no pixels or palette
    // yet.
    std::vector<uint8_t> rgba;
    // 1 where the input pixel was fully transparent (laid over the background like the
    // others); empty when none was.
    std::vector<uint8_t> clear;
    // What reading did to the picture, for a command that sums it up over many pictures.
    bool keptExactly = false;  // true colour of 256 colours or fewer, indexed as it was
    bool reduced = false;      // reduced with libimagequant, or left in `rgba` to be reduced
    bool laidOver = false;     // transparent or translucent pixels laid over the background
};

// With `defer`, ReduceRgba keeps pictures of more than 256 colours as they are (in `rgba`) for
// a reduction of many pictures together; pictures of 256 colours or fewer are still indexed.
void SetDeferReduction(bool defer);

// The colour transparent pixels are laid over, for every kind of image (RGBA and grey+alpha
// PNGs, transparent palette entries of palettised PNGs, transparent GIF pixels): black unless
// --background RRGGBB says otherwise.
struct Background {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
void SetBackground(const Background& background);
const Background& CurrentBackground();
// "RRGGBB" in hex (an optional leading '#'); false for anything else.
bool ParseBackground(const std::string& text, Background* out);

// How transparency is handled, in words for the help text.
extern const char* const kTransparencyRule;

// One channel of a pixel of opacity `alpha` laid over the background's channel.
inline uint8_t OverBackground(uint8_t value, uint8_t alpha, uint8_t background) {
    return static_cast<uint8_t>((value * alpha + background * (255u - alpha) + 127) / 255);
}

// An RGBA picture (4 bytes a pixel) laid over the background and made a page: kept exactly
// when it has 256 colours or fewer, otherwise reduced with libimagequant (see quantize.h) or,
// when reduction is deferred, kept in `rgba`.
// `note` says which, naming the picture as `what`. False with `error` set.
bool ReduceRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                const std::string& what, IndexedImage* out, std::string* note, std::string* error);

// Reads a PNG as a page. Palettised files keep their indices (their transparent entries laid
// over the background); RGB, RGBA and grey files go through ReduceRgba. False with `error` set.
bool LoadIndexedImage(const std::string& path, IndexedImage* out, std::string* note,
                      std::string* error);
