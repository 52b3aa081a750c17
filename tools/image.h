// A picture ready to become a page: one palette index a pixel and up to 256 colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;      // width x height indices, top row first
    std::vector<uint8_t> paletteRgb;  // 768 bytes; unused entries are 0
    int colours = 0;                  // palette entries the picture came with or was given
};

// Reads a PNG as a page. Palettised files are taken as they are; RGB, RGBA and grey files are
// reduced to at most 256 colours (see quantize.h). `note` tells how the picture was obtained
// when it was reduced. False with `error` set on any failure.
bool LoadIndexedImage(const std::string& path, IndexedImage* out, std::string* note,
                      std::string* error);
