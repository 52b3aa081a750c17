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

// Whether remapping dithers (Floyd-Steinberg, the default) or takes the nearest colour.
void SetDithering(bool dither);
// libimagequant's target quality from 1 to 100 (100, the default, uses as many colours as
// help): lower values let it choose fewer colours, which pack into smaller frames.
void SetHighestQuality(int quality);

// One palette for many pictures, so that an index means the same colour on every page: the
// pictures' colours are counted first (Count); when all of them together have 256 colours or
// fewer they are kept exactly, otherwise every picture goes into libimagequant's histogram
// (Gather). Then one palette is chosen (Choose) and every picture is mapped onto it (Map).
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
    struct Parts;
    Parts* parts_;
};
