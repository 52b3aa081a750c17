/*
 * Encodes indexed pages as an animated GIF through giflib. Calls go in the order Open, AddFrame
 * for each page, Finish. Open starts a staged file and writes the screen, the global colour table
 * and the loop extension; AddFrame compares each page with the copy kept from the call before and
 * stores the part that changed; Finish closes giflib's handle and then commits the staged file.
 */
#include "tools/gif_write.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kColours = 256;
constexpr int kColourResolution = 8;
constexpr uint16_t kShortestDelay = 2;  // hundredths; browsers play shorter ones as 10

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// Reads 256 entries, so rgb must hold 768 bytes. The count is fixed because giflib makes tables
// only in powers of two. The result is null when memory runs out.
ColourMap MakeMap(const std::vector<uint8_t>& rgb) {
    std::vector<GifColorType> colours(kColours);
    for (int i = 0; i < kColours; ++i) {
        colours[i] = GifColorType{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    return ColourMap(GifMakeMapObject(kColours, colours.data()));
}

}  // namespace

uint16_t GifDelayFromMilliseconds(uint32_t milliseconds) {
    // 33 ms gives 38 / 10 = 3 hundredths and 25 ms gives 30 / 10 = 3; 10 ms gives 1, which is
    // raised to 2. Results above 65535 are held there, the most a GIF delay field can store.
    const uint32_t hundredths = (milliseconds + 5) / 10;
    if (hundredths < kShortestDelay) return kShortestDelay;
    return hundredths > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(hundredths);
}

// gif_ is null after Finish, so this closes only a GIF that was left unfinished.
GifWriter::~GifWriter() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

bool GifWriter::Fail(const char* what, std::string* error) {
    const int code = gif_ != nullptr ? gif_->Error : 0;
    const char* words = GifErrorString(code);
    *error = std::string(what) + ": " + (words != nullptr ? words : "giflib error");
    return false;
}

bool GifWriter::Open(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& globalRgb, int64_t plays, std::string* error) {
    if (!staged_.Begin(path, error)) return false;
    int code = 0;
    gif_ = EGifOpenFileName(staged_.path().c_str(), false, &code);
    if (gif_ == nullptr) {
        const char* words = GifErrorString(code);
        *error = std::string("cannot create the GIF: ") + (words != nullptr ? words : "");
        return false;
    }
    width_ = width;
    height_ = height;
    globalRgb_ = globalRgb;
    // Has to precede the screen descriptor, since giflib writes the signature along with it. The
    // delay and loop extensions belong to GIF89a.
    EGifSetGifVersion(gif_, true);
    // giflib takes its own copy of the table, so this one may be freed when Open returns.
    ColourMap map = MakeMap(globalRgb);
    if (!map) return Fail("out of memory", error);
    if (EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height),
                          kColourResolution, 0, map.get()) != GIF_OK) {
        return Fail("cannot write the GIF screen", error);
    }
    if (plays == 1) return true;
    // The application extension browsers read: repeat count after the first showing, 0 for
    // ever.
    const int64_t repeats = plays == 0 ? 0 : plays - 1;
    // The leading 1 marks the loop sub-block, and the count follows with its low byte first: 3
    // plays are 2 repeats, stored as 1, 2, 0.
    const uint8_t loop[3] = {1, static_cast<uint8_t>(repeats & 0xFF),
                             static_cast<uint8_t>((repeats >> 8) & 0xFF)};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof(loop), loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        return Fail("cannot write the GIF loop extension", error);
    }
    return true;
}

namespace {

struct Rect {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle outside which the new page shows the same indices in the same
// colours as the one before; at least one pixel, since a GIF frame cannot be empty.
Rect ChangedRect(const std::vector<uint8_t>& before, const std::vector<uint8_t>& beforeRgb,
                 const std::vector<uint8_t>& after, const std::vector<uint8_t>& afterRgb,
                 uint32_t width, uint32_t height) {
    // The bounds start inside out, so a page without changes leaves left >= right and is caught
    // below. Right and bottom lie one past the last changed pixel: changes at x 10 and 12 in row 4
    // give left 10, top 4, width 3, height 1.
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t a = before[row + x];
            const uint8_t b = after[row + x];
            // The colours are compared as well as the indices because the two pages may have
            // different palettes: index 7 in both is still a change if it was red and is now blue.
            if (a == b && std::memcmp(&beforeRgb[3 * a], &afterRgb[3 * b], 3) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) return Rect{0, 0, 1, 1};
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace

// pixels must hold width_ x height_ indices and paletteRgb 768 bytes, since both are read in full.
// Open must have succeeded before.
bool GifWriter::AddFrame(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                         uint16_t delayHundredths, std::string* error) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayHundredths;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // The control extension applies to the image that follows it, so it is written ahead of the
    // image descriptor.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
        return Fail("cannot write a frame's delay", error);
    }
    ColourMap local;
    // Compares the contents. When they are equal, local stays null, which tells giflib that the
    // frame uses the global table.
    if (paletteRgb != globalRgb_) {
        local = MakeMap(paletteRgb);
        if (!local) return Fail("out of memory", error);
        ++localTables_;
    }
    // Each frame is drawn over the one before (it is never disposed), so only what changed
    // needs to be stored.
    const Rect rect = previous_.empty() ? Rect{0, 0, width_, height_}
                                        : ChangedRect(previous_, previousRgb_, pixels, paletteRgb,
                                                      width_, height_);
    if (EGifPutImageDesc(gif_, static_cast<int>(rect.left), static_cast<int>(rect.top),
                         static_cast<int>(rect.width), static_cast<int>(rect.height), false,
                         local.get()) != GIF_OK) {
        return Fail("cannot write a frame", error);
    }
    std::vector<GifPixelType> row(rect.width);
    for (uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint8_t* from = pixels.data() + static_cast<size_t>(width_) * y + rect.left;
        // EGifPutLine takes a buffer it may change, so each row is copied out of the caller's
        // const pixels.
        row.assign(from, from + rect.width);
        if (EGifPutLine(gif_, row.data(), static_cast<int>(rect.width)) != GIF_OK) {
            return Fail("cannot write a frame", error);
        }
    }
    // Kept only after the whole frame is written, as the page the next call is compared with.
    previous_ = pixels;
    previousRgb_ = paletteRgb;
    return true;
}

bool GifWriter::Finish(std::string* error) {
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    // Cleared whether or not the close succeeded, because giflib has released the handle and the
    // destructor must not close it again.
    gif_ = nullptr;
    if (closed != GIF_OK) {
        const char* words = GifErrorString(code);
        *error = std::string("cannot finish the GIF: ") + (words != nullptr ? words : "");
        return false;
    }
    // Comes after the close, which writes the GIF's terminator and flushes its output; a commit
    // before that would put an incomplete file in place.
    return staged_.Commit(error, StagedFile::Flush::kNone);
}
