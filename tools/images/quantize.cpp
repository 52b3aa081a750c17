#include "tools/images/quantize.h"

#include <dlfcn.h>
#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

const char* const kQuantizeMethod =
    "RGB, RGBA and grey pictures with 256 colours or fewer keep them exactly. Others are\n"
    "reduced to at most 256 colours with libimagequant: a palette is chosen by median cut with\n"
    "k-means refinement (speed 4, no quality floor; create: target quality 70 unless --quality\n"
    "says otherwise), and the picture is remapped onto it with Floyd-Steinberg dithering. The\n"
    "pages of 'create' that do not all carry one palette are given one together: their colours\n"
    "are kept exactly when they have 256 or fewer in all, otherwise libimagequant chooses one\n"
    "palette from the histogram of all of them, and a pixel whose colour did not change from\n"
    "the page before keeps its index (--palette per-frame reduces each page on its own). Page 1\n"
    "and pages that change in most of their pixels are dithered; on the other pages the pixels\n"
    "that changed take their nearest colours, as dither noise on moving parts flickers and\n"
    "makes every frame large (create --dither: dither every page; --no-dither: none).\n";

namespace {

constexpr int kSpeed = 4;
// The pictures of an animation are gathered into one histogram at libimagequant's speed 8, which
// counts their colours about five times as fast as speed 4 (its finer steps took most of the
// time of create). Measured on 30 frames each of ffmpeg's testsrc, testsrc2 and mandelbrot, the
// palettes chosen from it gave the same file, a file 1.7 % larger and one 0.5 % smaller, each
// with no more error; the palette itself is still chosen and refined at kSpeed.
constexpr int kGatherSpeed = 8;
constexpr float kDitherLevel = 1.0f;
// A page that changes in more than half of its pixels is a picture of its own rather than a
// moving part of the page before.
constexpr size_t kOwnPictureShare = 2;
Dithering dithering = Dithering::kStill;
int highestQuality = 100;  // libimagequant's own default: as close as 256 colours come

// Debian's libimagequant runs its loops on OpenMP threads, one a core, which wait for the next
// loop by spinning: on pictures of this size its loops are short, so the waiting threads burned
// several times the process's own time and slowed it on a shared machine, for a gain within the
// noise. The reductions run on the thread that asks for them (the pipeline spreads the pictures
// over the cores instead): OpenMP's thread count for that thread is set to one, when the library
// uses OpenMP at all (its function is looked up, so that a build without it needs nothing).
void OneQuantizerThread() {
    using SetThreads = void (*)(int);
    static const auto set =
        reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr) set(1);
}

// The reduction's settings on a new attribute object.
liq_error SetUpAttributes(liq_attr* attr) {
    OneQuantizerThread();
    liq_error e = liq_set_max_colors(attr, kPageColours);
    if (e == LIQ_OK) e = liq_set_speed(attr, kSpeed);
    if (e == LIQ_OK) e = liq_set_quality(attr, 0, highestQuality);
    return e;
}
constexpr double kDefaultGamma = 0.0;  // libimagequant's choice: sRGB

// The deleters let unique_ptr own the library's C objects, so that every early return releases
// them.
struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
using LiqImage = std::unique_ptr<liq_image, ImageDeleter>;

// The picture as libimagequant takes it: `rgba` stays the caller's and must outlive it.
LiqImage MakeImage(liq_attr* attr, const std::vector<uint8_t>& rgba, uint32_t width,
                   uint32_t height, std::string* error) {
    LiqImage image(liq_image_create_rgba(attr, rgba.data(), static_cast<int>(width),
                                         static_cast<int>(height), kDefaultGamma));
    if (!image) {
        *error = "quantisation failed: libimagequant refused a picture of " +
                 std::to_string(width) + " x " + std::to_string(height);
    }
    return image;
}

// The palette of `result` as it stands after a remapping (which may refine it), into `out`.
bool TakePalette(liq_result* result, IndexedImage* out, std::string* error) {
    const liq_palette* palette = liq_get_palette(result);
    // The count is checked before the loop because the palette buffer below has room for
    // kPageColours entries and no more.
    if (palette == nullptr || palette->count == 0 || palette->count > kPageColours) {
        *error = "quantisation failed: libimagequant gave no palette";
        return false;
    }
    out->colours = static_cast<int>(palette->count);
    // Entries past the count stay black, so the buffer has its full size however few colours were
    // chosen.
    out->paletteRgb.assign(kPageColourBytes, 0);
    for (unsigned i = 0; i < palette->count; ++i) {
        out->paletteRgb[3 * i] = palette->entries[i].r;
        out->paletteRgb[3 * i + 1] = palette->entries[i].g;
        out->paletteRgb[3 * i + 2] = palette->entries[i].b;
    }
    return true;
}
struct HistogramDeleter {
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};

// Packs red, green and blue into one number: 255, 128, 0 becomes 0xFF8000. A fourth byte is not
// read, so the pointer may be to an RGBA pixel or to a three-byte palette entry.
uint32_t ColourKey(const uint8_t* pixel) {
    return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

// The nearest colours of pictures mapped without dithering, kept by a hash of the colour.
constexpr uint32_t kNearestBits = 16;
constexpr uint32_t kNearestSlots = 1u << kNearestBits;
constexpr uint32_t kNoColour = 0xFFFFFFFF;  // no 24-bit colour has this key

// The entry of `palette` (`count` entries, 3 bytes each) nearest to `colour` by the squared
// distance of red, green and blue; the first of equally near ones.
uint8_t NearestEntry(const uint8_t* palette, int count, const uint8_t* colour) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        const int dr = int{palette[3 * i]} - colour[0];
        const int dg = int{palette[3 * i + 1]} - colour[1];
        const int db = int{palette[3 * i + 2]} - colour[2];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// A code the switch does not name keeps "unknown error"; the number is appended in either case, so
// it can still be told apart.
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

// Lays the picture over black, quantises it, remaps it and takes the palette last, since remapping
// may change it. On failure `out` may already hold new pixels, so its contents count only after
// true is returned.
bool QuantizeRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                  IndexedImage* out, std::string* error) {
    // Widened before multiplying, so that large dimensions do not wrap in 32 bits.
    const size_t pixels = static_cast<size_t>(width) * height;
    if (rgba.size() != 4 * pixels) {
        *error = "quantisation failed: picture of the wrong size";
        return false;
    }
    std::vector<uint8_t> opaque(rgba.size());
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned alpha = rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 makes the division round to the nearest value: 201 at alpha 128 is 25728,
            // plus 127 is 25855, which gives 101 where plain division gives 100. Alpha 255 leaves
            // the channel as it was, and alpha 0 gives 0.
            opaque[4 * i + c] = static_cast<uint8_t>((rgba[4 * i + c] * alpha + 127) / 255);
        }
        opaque[4 * i + 3] = 0xFF;
    }

    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) {
        *error = "quantisation failed: " + LiqErrorText(LIQ_OUT_OF_MEMORY);
        return false;
    }
    liq_error e = SetUpAttributes(attr.get());
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    const LiqImage image = MakeImage(attr.get(), opaque, width, height, error);
    if (!image) return false;
    liq_result* raw = nullptr;
    e = liq_image_quantize(image.get(), attr.get(), &raw);
    // Taken into ownership before the error test, so that a result is released on either path.
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    if (e != LIQ_OK || !result) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // There is no page before this picture to compare with, so kStill dithers here just as kAlways
    // does.
    e = liq_set_dithering_level(result.get(), dithering == Dithering::kNever ? 0.0f : kDitherLevel);
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // The library writes one index byte a pixel into this buffer and is told its size, so it must
    // be sized first.
    out->pixels.assign(pixels, 0);
    e = liq_write_remapped_image(result.get(), image.get(), out->pixels.data(), out->pixels.size());
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    if (!TakePalette(result.get(), out, error)) return false;
    out->width = width;
    out->height = height;
    return true;
}

void SetDithering(Dithering mode) {
    dithering = mode;
}

void SetHighestQuality(int quality) {
    highestQuality = quality;
}

// The reduction under way: libimagequant's attributes, histogram and result, the colours the
// pages brought while one palette holds them exactly, the palette chosen, and the page mapped
// last, which the next page follows.
struct SharedPalette::Reduction {
    std::unique_ptr<liq_attr, AttrDeleter> attr;
    std::unique_ptr<liq_attr, AttrDeleter> gatherAttr;  // the same at the gathering's speed
    std::unique_ptr<liq_histogram, HistogramDeleter> histogram;
    std::unique_ptr<liq_result, ResultDeleter> result;
    // The colours met so far while there are 256 or fewer, in the order they first appear.
    std::unordered_map<uint32_t, uint8_t> exact;
    bool overflowed = false;
    std::vector<uint8_t> palette;
    // The page mapped last: its colours (4 bytes a pixel), indices and palette.
    std::vector<uint8_t> previousRgba;
    std::vector<uint8_t> previousPixels;
    std::vector<uint8_t> previousPalette;
    int previousColours = 0;
    uint32_t previousWidth = 0;
    // Colours looked up lately and their nearest entries, by a hash of the colour.
    std::vector<uint32_t> nearestKey;
    std::vector<uint8_t> nearestEntry;
};

SharedPalette::SharedPalette() : reduction_(new Reduction) {}

SharedPalette::~SharedPalette() {
    delete reduction_;
}

bool SharedPalette::exact() const {
    return !reduction_->overflowed;
}

int SharedPalette::colours() const {
    if (!reduction_->overflowed) return static_cast<int>(reduction_->exact.size());
    const liq_palette* palette =
        reduction_->result ? liq_get_palette(reduction_->result.get()) : nullptr;
    return palette == nullptr ? 0 : static_cast<int>(palette->count);
}

void SharedPalette::Count(const IndexedImage& image) {
    Reduction& r = *reduction_;
    auto meet = [&r](const uint8_t* colour) {
        if (r.overflowed) return;
        const uint32_t key = ColourKey(colour);
        if (r.exact.count(key) != 0) return;
        if (r.exact.size() == kPageColours) {
            r.overflowed = true;
            return;
        }
        r.exact.emplace(key, static_cast<uint8_t>(r.exact.size()));
    };
    if (!image.rgba.empty()) {
        const size_t pixels = image.rgba.size() / 4;
        for (size_t i = 0; i < pixels && !r.overflowed; ++i) meet(&image.rgba[4 * i]);
        return;
    }
    // An indexed picture brings the colours of the entries it uses.
    bool used[kPageColours] = {};
    for (const uint8_t index : image.pixels) used[index] = true;
    for (int i = 0; i < kPageColours && !r.overflowed; ++i) {
        if (used[i]) meet(&image.paletteRgb[3 * static_cast<size_t>(i)]);
    }
}

bool SharedPalette::Gather(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                           std::string* error) {
    Reduction& r = *reduction_;
    if (!r.attr) {
        r.attr.reset(liq_attr_create());
        if (!r.attr) {
            *error = "quantisation failed: " + LiqErrorText(LIQ_OUT_OF_MEMORY);
            return false;
        }
        const liq_error e = SetUpAttributes(r.attr.get());
        if (e != LIQ_OK) {
            *error = "quantisation failed: " + LiqErrorText(e);
            return false;
        }
        r.gatherAttr.reset(liq_attr_copy(r.attr.get()));
        r.histogram.reset(liq_histogram_create(r.attr.get()));
        if (!r.gatherAttr || !r.histogram) {
            *error = "quantisation failed: " + LiqErrorText(LIQ_OUT_OF_MEMORY);
            return false;
        }
        const liq_error speed = liq_set_speed(r.gatherAttr.get(), kGatherSpeed);
        if (speed != LIQ_OK) {
            *error = "quantisation failed: " + LiqErrorText(speed);
            return false;
        }
    }
    const LiqImage image = MakeImage(r.gatherAttr.get(), rgba, width, height, error);
    if (!image) return false;
    const liq_error e = liq_histogram_add_image(r.histogram.get(), r.gatherAttr.get(), image.get());
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    return true;
}

bool SharedPalette::Choose(std::string* error) {
    Reduction& r = *reduction_;
    r.palette.assign(kPageColourBytes, 0);
    if (!r.overflowed) {
        for (const auto& [key, entry] : r.exact) {
            r.palette[3 * entry] = static_cast<uint8_t>(key >> 16);
            r.palette[3 * entry + 1] = static_cast<uint8_t>(key >> 8);
            r.palette[3 * entry + 2] = static_cast<uint8_t>(key);
        }
        return true;
    }
    liq_result* raw = nullptr;
    liq_error e = liq_histogram_quantize(r.histogram.get(), r.attr.get(), &raw);
    r.result.reset(raw);
    if (e != LIQ_OK || !r.result) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    return true;
}

bool SharedPalette::Map(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                        IndexedImage* out, std::string* error) {
    Reduction& r = *reduction_;
    const size_t pixels = static_cast<size_t>(width) * height;
    out->width = width;
    out->height = height;
    out->pixels.assign(pixels, 0);
    out->rgba.clear();
    if (!r.overflowed) {
        for (size_t i = 0; i < pixels; ++i) {
            const auto found = r.exact.find(ColourKey(&rgba[4 * i]));
            if (found == r.exact.end()) {
                *error = "a picture changed between its two readings";
                return false;
            }
            out->pixels[i] = found->second;
        }
        out->paletteRgb = r.palette;
        out->colours = static_cast<int>(r.exact.size());
        return true;
    }
    const bool follows = r.previousWidth == width && r.previousRgba.size() == rgba.size();
    std::vector<uint8_t> unchanged;
    size_t changed = pixels;
    if (follows) {
        unchanged.assign(pixels, 0);
        changed = 0;
        for (size_t i = 0; i < pixels; ++i) {
            unchanged[i] = std::memcmp(&rgba[4 * i], &r.previousRgba[4 * i], 4) == 0;
            changed += unchanged[i] == 0;
        }
    }
    const bool ownPicture = !follows || changed * kOwnPictureShare > pixels;
    const bool dither =
        dithering == Dithering::kAlways || (dithering == Dithering::kStill && ownPicture);
    if (follows && !dither) {
        // The palette stays as the page before left it: unchanged pixels keep their indices
        // and changed ones take their nearest entries. (libimagequant's own remapping sees
        // every pixel and took half the time of create where only a small part moves.)
        if (r.nearestKey.empty()) {
            r.nearestKey.assign(kNearestSlots, kNoColour);
            r.nearestEntry.assign(kNearestSlots, 0);
        }
        const uint8_t* entries = r.previousPalette.data();
        const int count = r.previousColours;
        for (size_t i = 0; i < pixels; ++i) {
            if (unchanged[i] != 0) {
                out->pixels[i] = r.previousPixels[i];
                continue;
            }
            const uint32_t key = ColourKey(&rgba[4 * i]);
            const uint32_t slot = (key * 2654435761u) >> (32 - kNearestBits);
            if (r.nearestKey[slot] != key) {
                r.nearestKey[slot] = key;
                r.nearestEntry[slot] = NearestEntry(entries, count, &rgba[4 * i]);
            }
            out->pixels[i] = r.nearestEntry[slot];
        }
        out->paletteRgb = r.previousPalette;
        out->colours = count;
        r.previousRgba = rgba;
        r.previousPixels = out->pixels;
        return true;
    }
    liq_error e = liq_set_dithering_level(r.result.get(), dither ? kDitherLevel : 0.0f);
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    const LiqImage image = MakeImage(r.attr.get(), rgba, width, height, error);
    if (!image) return false;
    e = liq_write_remapped_image(r.result.get(), image.get(), out->pixels.data(), pixels);
    if (e != LIQ_OK) {
        *error = "quantisation failed: " + LiqErrorText(e);
        return false;
    }
    // The palette as it stands after this remapping, which may refine it; the nearest entries
    // looked up before may no longer be.
    if (!TakePalette(r.result.get(), out, error)) return false;
    if (!r.nearestKey.empty() && out->paletteRgb != r.previousPalette) {
        std::fill(r.nearestKey.begin(), r.nearestKey.end(), kNoColour);
    }
    if (follows) {
        // The index the pixel had, where its entry still holds the same colour.
        for (size_t i = 0; i < pixels; ++i) {
            if (unchanged[i] == 0) continue;
            const size_t entry = 3 * size_t{r.previousPixels[i]};
            if (std::memcmp(&out->paletteRgb[entry], &r.previousPalette[entry], 3) == 0) {
                out->pixels[i] = r.previousPixels[i];
            }
        }
    }
    r.previousRgba = rgba;
    r.previousPixels = out->pixels;
    r.previousPalette = out->paletteRgb;
    r.previousColours = out->colours;
    r.previousWidth = width;
    return true;
}
