// Reducing a true-colour picture to at most 256 palette colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image.h"

// How pictures are reduced, in words for the help text.
extern const char* const kQuantizeMethod;

// `rgba` is width x height x 4 bytes, normally opaque already (see ReduceRgba); any
// transparency left is laid over black. libimagequant picks at most 256 colours and remaps the
// picture onto them with Floyd-Steinberg dithering. False with `error` set when libimagequant
// fails.
bool QuantizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                  IndexedImage* out, std::string* error);
