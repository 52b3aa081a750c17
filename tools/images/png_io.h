// Reading and writing PNG files with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded PNG: palette indices for a palettised file, otherwise RGBA (4 bytes a pixel).
struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool palettised = false;
    std::vector<uint8_t> pixels;      // width x height indices, or width x height x 4 RGBA
    std::vector<uint8_t> paletteRgb;  // 768 bytes; entries the file does not give are 0
    int paletteEntries = 0;
    std::vector<uint8_t> paletteAlpha;  // palettised: 256 opacities from tRNS (255 when absent)
    std::string colourType;             // "palettised", "RGB", "RGBA", "grey", "grey+alpha"
};

// Any PNG: palettised files keep their indices (expanded to one byte a pixel), everything else
// becomes 8-bit RGBA. False with `error` set when the file is not a readable PNG.
bool ReadPng(const std::string& path, PngPicture* out, std::string* error);

// Both writers go through a temporary file renamed into place (see staged_file.h).

// An 8-bit palettised PNG of `pixels` (width x height indices, top row first) with the first
// `entries` colours of `paletteRgb` (red, green, blue each); the entry `clearIndex`, when not
// -1, is fully transparent.
bool WritePalettisedPng(const std::string& path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                        int entries, std::string* error, int clearIndex = -1);

// The same PNG made in memory, for writers that encode pages on several threads and write them
// in order (safe to call from any thread); WritePngBytes writes it as the writers above do.
bool EncodePalettisedPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                         const std::vector<uint8_t>& paletteRgb, int entries,
                         std::vector<uint8_t>* png, std::string* error, int clearIndex = -1);
bool WritePngBytes(const std::string& path, const std::vector<uint8_t>& png, std::string* error);
// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, top row first) made in memory.
bool EncodeRgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                  std::vector<uint8_t>* png, std::string* error);

// An 8-bit RGB PNG of `rgb` (width x height x 3 bytes, top row first), or RGBA (4 bytes a
// pixel) when `alpha`.
bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rgb, std::string* error, bool alpha = false);
