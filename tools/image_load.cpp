/*
 * Loads a PNG as an indexed picture: a palettised one is moved across unchanged, any other goes
 * through QuantizeRgba.
 */
#include "tools/image.h"
#include "tools/png_io.h"
#include "tools/quantize.h"

bool LoadIndexedImage(const std::string& path, IndexedImage* out, std::string* note,
                      std::string* error) {
    PngPicture png;
    if (!ReadPng(path, &png, error)) return false;
    if (png.palettised) {
        out->width = png.width;
        out->height = png.height;
        out->pixels = std::move(png.pixels);
        out->paletteRgb = std::move(png.paletteRgb);
        out->colours = png.paletteEntries;
        note->clear();
        return true;
    }
    // A failure here or in ReadPng leaves `note` as the caller passed it.
    if (!QuantizeRgba(png.pixels, png.width, png.height, out, error)) return false;
    *note = path + " is " + png.colourType + ": reduced to " + std::to_string(out->colours) +
            " colours with libimagequant";
    return true;
}
