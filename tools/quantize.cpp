/*
 * Turns an RGBA picture into palette indices and a 256-entry RGB palette with libimagequant.
 * QuantizeRgba first lays the picture over black, then runs the library's steps in order:
 * settings, image, palette choice, dithering level, remapping, and last the palette. Each step
 * needs the objects made before it, and the first failure ends the run with a message.
 */
#include "tools/quantize.h"

#include <libimagequant.h>

#include <memory>

const char* const kQuantizeMethod =
    "RGB, RGBA and grey pictures with 256 colours or fewer keep them exactly. Others are\n"
    "reduced to at most 256 colours with libimagequant: a palette is chosen by median cut with\n"
    "k-means refinement (speed 4, no quality floor), and the picture is remapped onto it with\n"
    "Floyd-Steinberg dithering.\n";

namespace {

// An index has to fit in one byte of the output. kQuantizeMethod tells the user this number and
// the speed, so they change together.
constexpr int kMaxColours = 256;
constexpr int kSpeed = 4;
constexpr float kDitherLevel = 1.0f;
constexpr double kDefaultGamma = 0.0;  // libimagequant's choice: sRGB

// These deleters let unique_ptr free the library's objects on every return path; it does not call
// them for a null pointer.
struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// A code outside the listed ones keeps the words "unknown error", and its number is still printed.
std::string LiqErrorText(liq_error e) {
    const char* words = "unknown error";
    switch (e) {
        case LIQ_OK:
            words = "no error";
            break;
        case LIQ_QUALITY_TOO_LOW:
            words = "quality too low";
            break;
        case LIQ_VALUE_OUT_OF_RANGE:
            words = "value out of range";
            break;
        case LIQ_OUT_OF_MEMORY:
            words = "out of memory";
            break;
        case LIQ_ABORTED:
            words = "aborted";
            break;
        case LIQ_BITMAP_NOT_AVAILABLE:
            words = "bitmap not available";
            break;
        case LIQ_BUFFER_TOO_SMALL:
            words = "buffer too small";
            break;
        case LIQ_INVALID_POINTER:
            words = "invalid pointer";
            break;
        case LIQ_UNSUPPORTED:
            words = "unsupported";
            break;
    }
    return std::string(words) + " (libimagequant code " + std::to_string(static_cast<int>(e)) + ")";
}

}  // namespace

bool QuantizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                  IndexedImage* out, std::string* error) {
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and make the size check
    // below meaningless.
    const size_t pixels = static_cast<size_t>(width) * height;
    if (rgba.size() != 4 * pixels) {
        *error = "quantisation failed: picture of the wrong size";
        return false;
    }
    std::vector<uint8_t> opaque(rgba.size());
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned alpha = rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
            // Alpha 255 leaves a colour as it is, and alpha 0 gives black.
            opaque[4 * i + c] = static_cast<uint8_t>((rgba[4 * i + c] * alpha + 127) / 255);
        }
        opaque[4 * i + 3] = 0xFF;
    }

    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) {
        *error = "quantisation failed: " + LiqErrorText(LIQ_OUT_OF_MEMORY);
        return false;
    }
    liq_error e = liq_set_max_colors(attr.get(), kMaxColours);
    if (e == LIQ_OK) e = liq_set_speed(attr.get(), kSpeed);
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // The image refers to the pixels in `opaque` and does not own them, so that vector must
    // outlive it; being declared earlier, it is destroyed later.
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attr.get(), opaque.data(), static_cast<int>(width),
                              static_cast<int>(height), kDefaultGamma));
    if (!image) {
        *error = "quantisation failed: libimagequant refused a picture of " +
                 std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    liq_result* raw = nullptr;
    e = liq_image_quantize(image.get(), attr.get(), &raw);
    // Owned before the error check, so whatever the call handed back is freed on each path.
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    if (e != LIQ_OK || !result) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // Has to come before the remapping, which is the step that dithers.
    e = liq_set_dithering_level(result.get(), kDitherLevel);
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // From here on `out` is being changed, so after a failure its contents are not to be used.
    out->pixels.assign(pixels, 0);
    e = liq_write_remapped_image(result.get(), image.get(), out->pixels.data(), out->pixels.size());
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // Read after the remapping, which may still adjust the palette. It belongs to `result`, so the
    // colours are copied out below.
    const liq_palette* palette = liq_get_palette(result.get());
    if (palette == nullptr || palette->count == 0 || palette->count > kMaxColours) {
        *error = "quantisation failed: libimagequant gave no palette";
        return false;
    }
    out->width = width;
    out->height = height;
    out->colours = static_cast<int>(palette->count);
    // Padded with black to 768 bytes whatever the count: 10 colours fill the first 30 bytes and
    // the other 738 stay zero. Alpha is dropped, since the picture was made opaque.
    out->paletteRgb.assign(3 * kMaxColours, 0);
    for (unsigned i = 0; i < palette->count; ++i) {
        out->paletteRgb[3 * i] = palette->entries[i].r;
        out->paletteRgb[3 * i + 1] = palette->entries[i].g;
        out->paletteRgb[3 * i + 2] = palette->entries[i].b;
    }
    return true;
}
