/*
 * Turns a decoded PNG or a raw RGBA buffer into a page of palette indices. Palettised input keeps
 * its indices and only has its palette blended over the background; everything else is flattened
 * pixel by pixel and then indexed exactly, quantized, or left as flattened pixels for a later
 * reduction. The background and the deferral flag are file-wide state read during each conversion,
 * so they have to be set before the pictures they should affect are loaded.
 */
#include <cstdlib>
#include <cstring>

#include "tools/images/image.h"
#include "tools/images/png_io.h"
#include "tools/images/quantize.h"

namespace {

Background background;
bool deferReduction = false;

// The picture's own colours as a palette, in the order they first appear; false when there
// are more than 256. The colours met are kept in an open-addressed table of a few slots per
// entry (a colour key plus one, 0 for an empty slot), and a pixel of the colour before it,
// which most pixels are, is not looked up at all.
bool ExactPalette(const std::vector<uint8_t>& opaque, size_t pixels, IndexedImage* out) {
    // The load stays low because a 257th colour ends the search, so probing always meets an empty
    // slot or the key itself.
    constexpr size_t kSlots = 1024;  // a power of two, at most a quarter full
    // Storing the key plus one lets black, key 0, be told from an empty slot. `entries` needs no
    // clearing, as it is read only where `keys` is filled.
    uint32_t keys[kSlots] = {};
    uint8_t entries[kSlots];
    size_t count = 0;
    out->paletteRgb.assign(kPageColourBytes, 0);
    out->pixels.assign(pixels, 0);
    uint8_t* to = out->pixels.data();
    const uint8_t* from = opaque.data();
    // No 24-bit key can equal this, so the first pixel is always looked up.
    uint32_t lastKey = UINT32_MAX;
    uint8_t lastEntry = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = from + 4 * i;
        const uint32_t key =
            static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
        if (key != lastKey) {
            // The product wraps at 32 bits and the shift keeps its top 10, giving a slot from 0 to
            // 1023; this shift and kSlots must change together.
            size_t slot = (key * 2654435761u) >> 22;
            while (keys[slot] != 0 && keys[slot] != key + 1) slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == 0) {
                // By now `out` holds a full palette and partly written pixels, with `colours` not
                // updated, so the caller must replace or clear them.
                if (count == kPageColours) return false;
                keys[slot] = key + 1;
                entries[slot] = static_cast<uint8_t>(count);
                for (int c = 0; c < 3; ++c) out->paletteRgb[3 * count + c] = pixel[c];
                ++count;
            }
            lastKey = key;
            lastEntry = entries[slot];
        }
        to[i] = lastEntry;
    }
    out->colours = static_cast<int>(count);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* const kTransparencyRule =
    "Transparency: pages have none, so every transparent or partly transparent pixel (RGBA and\n"
    "grey+alpha PNGs, transparent palette entries of palettised PNGs, transparent GIF pixels)\n"
    "is laid over black, or over the colour of --background RRGGBB. create --transparent\n"
    "gives the fully transparent ones a colour or palette index of your choosing instead: the\n"
    "file format has no transparency, so a key index is a convention between you and the\n"
    "commands that write images (gif, webp, export and sheet --transparent INDEX).\n";

void SetDeferReduction(bool defer) {
    deferReduction = defer;
}

void SetBackground(const Background& b) {
    background = b;
}

const Background& CurrentBackground() {
    return background;
}

// "#FF8000" gives 255, 128, 0. `out` is written only once all six digits have been accepted, so a
// refusal leaves it as it was.
bool ParseBackground(const std::string& text, Background* out) {
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) return false;
    uint8_t channels[3];
    for (int c = 0; c < 3; ++c) {
        const int high = HexDigit(hex[2 * c]);
        const int low = HexDigit(hex[2 * c + 1]);
        if (high < 0 || low < 0) return false;
        channels[c] = static_cast<uint8_t>(high * 16 + low);
    }
    *out = Background{channels[0], channels[1], channels[2]};
    return true;
}

// `rgba` must hold at least 4 x width x height bytes; the size is not checked here.
bool ReduceRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                const std::string& what, IndexedImage* out, std::string* note, std::string* error) {
    // Widened before multiplying, so that the product is not cut to 32 bits where size_t is
    // larger.
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> opaque(4 * pixels);
    const uint8_t under[3] = {background.red, background.green, background.blue};
    std::vector<uint8_t> clear;
    bool laidOver = false;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t alpha = rgba[4 * i + 3];
        if (alpha == 0xFF) {  // an opaque pixel keeps its colour
            std::memcpy(&opaque[4 * i], &rgba[4 * i], 4);
            continue;
        }
        laidOver = true;
        if (alpha == 0) {
            // Allocated at the first fully transparent pixel, which keeps the mask empty when
            // there is none. Partly transparent pixels are blended but not marked.
            if (clear.empty()) clear.assign(pixels, 0);
            clear[i] = 1;
        }
        // A value of 200 at alpha 128 over black gives (25600 + 127) / 255 = 100; at alpha 0 the
        // result is exactly the background.
        for (int c = 0; c < 3; ++c)
            opaque[4 * i + c] = OverBackground(rgba[4 * i + c], alpha, under[c]);
        opaque[4 * i + 3] = 0xFF;
    }
    out->width = width;
    out->height = height;
    out->rgba.clear();
    out->clear = std::move(clear);
    out->laidOver = laidOver;
    out->keptExactly = false;
    out->reduced = false;
    if (ExactPalette(opaque, pixels, out)) {
        out->keptExactly = true;
        *note = what + ": its " + std::to_string(out->colours) +
                (out->colours == 1 ? " colour kept exactly" : " colours kept exactly");
        return true;
    }
    out->reduced = true;
    if (deferReduction) {
        // Drops what the failed exact attempt left behind, so that only `rgba` describes the
        // picture.
        out->pixels.clear();
        out->paletteRgb.clear();
        out->colours = 0;
        out->rgba = std::move(opaque);
        note->clear();
        return true;
    }
    // On failure `note` is left alone, though `out` has already been changed.
    if (!QuantizeRgba(opaque, width, height, out, error)) return false;
    *note = what + ": reduced to " + std::to_string(out->colours) +
            (out->colours == 1 ? " colour" : " colours") + " with libimagequant";
    return true;
}

bool LoadIndexedImage(const std::string& path, IndexedImage* out, std::string* note,
                      std::string* error) {
    PngPicture png;
    if (!ReadPng(path, &png, error)) return false;
    note->clear();
    if (png.palettised) {
        out->width = png.width;
        out->height = png.height;
        out->pixels = std::move(png.pixels);
        out->paletteRgb = std::move(png.paletteRgb);
        // An image loaded into one that waited for a reduction must not keep its colours.
        out->rgba.clear();
        out->colours = png.paletteEntries;
        const uint8_t under[3] = {background.red, background.green, background.blue};
        int transparent = 0;
        // Blending the palette entry recolours every pixel that uses it, with the indices
        // unchanged; two entries may end up with the same colour.
        for (int i = 0; i < png.paletteEntries; ++i) {
            const uint8_t alpha = png.paletteAlpha[i];
            if (alpha == 0xFF) continue;
            ++transparent;
            for (int c = 0; c < 3; ++c) {
                out->paletteRgb[3 * i + c] =
                    OverBackground(out->paletteRgb[3 * i + c], alpha, under[c]);
            }
        }
        out->clear.clear();
        for (size_t i = 0; i < out->pixels.size(); ++i) {
            // Only entries of alpha 0 mark their pixels as clear, as in ReduceRgba.
            if (png.paletteAlpha[out->pixels[i]] != 0) continue;
            if (out->clear.empty()) out->clear.assign(out->pixels.size(), 0);
            out->clear[i] = 1;
        }
        out->keptExactly = false;
        out->reduced = false;
        // Counts palette entries, so it is true even when no pixel uses the transparent one.
        out->laidOver = transparent > 0;
        if (transparent > 0) {
            *note = path + ": " + std::to_string(transparent) + " transparent palette entr" +
                    (transparent == 1 ? "y" : "ies") + " laid over the background";
        }
        return true;
    }
    return ReduceRgba(png.pixels, png.width, png.height, path + " is " + png.colourType, out, note,
                      error);
}
