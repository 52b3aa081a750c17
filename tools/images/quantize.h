// Reducing a true-colour picture to at most 256 palette colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/images/image.h"

// How pictures are reduced, in words for the help text.
extern const char* const kQuantizeMethod;

// `rgba` is width x height x 4 bytes, normally opaque already (see ReduceRgba); any
// transparency left is laid over black. libimagequant picks at most 256 colours and remaps the
// picture onto them with Floyd-Steinberg dithering. False with `error` set when libimagequant
// fails.
bool QuantizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                  IndexedImage* out, std::string* error);

// Where remapping dithers (Floyd-Steinberg) and where it takes the nearest colour.
enum class Dithering {
    // A picture of its own (a single picture, page 1, a page that changes in most of its
    // pixels) is dithered; on a page that changes in part, the pixels that changed take their
    // nearest colours. Dither noise on moving parts flickers from page to page and makes them
    // new in every frame, where nearest colours make runs that pack small.
    kStill,
    kAlways,  // every picture dithered
    kNever,   // nearest colours everywhere
};
void SetDithering(Dithering mode);
// libimagequant's target quality from 1 to 100 (100, the default, uses as many colours as
// help): lower values let it choose fewer colours, which pack into smaller frames.
void SetHighestQuality(int quality);
// The target quality of create when --quality is not given: libimagequant stops adding colours
// once the picture is that close (a root mean square error of 2 to 3 on channels of 0 to 255 on
// ffmpeg's test patterns, against 9 in ffmpeg's own GIF of them), which is not seen, and the
// colours it does not spend on smooth shading make runs: at 70 the word deltas of FLC files
// (DELTA_FLC) stay below a GIF of the same frames, which at 80 they did not.
constexpr int kAnimationQuality = 70;

// One palette for many pictures, so that an index means the same colour on every page: the
// pictures' colours are counted first (Count); when all of them together have 256 colours or
// fewer they are kept exactly, otherwise every picture goes into libimagequant's histogram
// (Gather). Then one palette is chosen (Choose) and every picture is mapped onto it (Map), in
// page order: a pixel whose colour is the one it had on the page mapped before keeps that
// page's index, so that neither dithering nor a refined palette makes an unchanged pixel new.
class SharedPalette {
  public:
    SharedPalette();
    ~SharedPalette();
    SharedPalette(const SharedPalette&) = delete;
    SharedPalette& operator=(const SharedPalette&) = delete;

    // The colours a page brings: those of its indexed pixels, or of its pixels waiting for a
    // reduction (`rgba`).
    void Count(const IndexedImage& image);
    // `rgba`: width x height x 4 bytes, opaque. False with `error` set.
    bool Gather(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                std::string* error);
    bool Choose(std::string* error);
    // The picture's indices and the palette (768 bytes) they index.
    bool Map(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, IndexedImage* out,
             std::string* error);

    bool exact() const;
    int colours() const;

  private:
    struct Reduction;
    Reduction* reduction_;
};
