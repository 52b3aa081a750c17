// One page as the tool's readers give it.
#pragma once

#include <cstdint>
#include <vector>

struct LoadedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;      // width x height indices, top row first
    std::vector<uint8_t> paletteRgb;  // 768 bytes read back from the page's palette handle
    uint32_t delay = 0;               // milliseconds, as fltLoad reports it
    // A deep-colour page (unless the reader gives indexed pages): width x height x 3 bytes of
    // red, green, blue, and no pixels or palette.
    std::vector<uint8_t> rgb;
    // One flag a row: set where the row's indices differ from what the picture held before the
    // load (every row, when it held another size), so that a picture loaded again page after
    // page tells what the step changed without a pass of its own.
    std::vector<uint8_t> changedRows;
};
