#include "tools/gif_write.h"

#include <gif_lib.h>

#include <memory>

namespace {

constexpr int kColours = 256;
constexpr int kColourResolution = 8;
constexpr uint16_t kShortestDelay = 2;  // hundredths; browsers play shorter ones as 10

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

ColourMap MakeMap(const std::vector<uint8_t>& rgb) {
    std::vector<GifColorType> colours(kColours);
    for (int i = 0; i < kColours; ++i) {
        colours[i] = GifColorType{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    }
    return ColourMap(GifMakeMapObject(kColours, colours.data()));
}

}  // namespace

uint16_t GifDelayFromMilliseconds(uint32_t milliseconds) {
    const uint32_t hundredths = (milliseconds + 5) / 10;
    if (hundredths < kShortestDelay) return kShortestDelay;
    return hundredths > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(hundredths);
}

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
    EGifSetGifVersion(gif_, true);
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

bool GifWriter::AddFrame(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                         uint16_t delayHundredths, std::string* error) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayHundredths;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
        return Fail("cannot write a frame's delay", error);
    }
    ColourMap local;
    if (paletteRgb != globalRgb_) {
        local = MakeMap(paletteRgb);
        if (!local) return Fail("out of memory", error);
        ++localTables_;
    }
    if (EGifPutImageDesc(gif_, 0, 0, static_cast<int>(width_), static_cast<int>(height_), false,
                         local.get()) != GIF_OK) {
        return Fail("cannot write a frame", error);
    }
    std::vector<GifPixelType> row(width_);
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* from = pixels.data() + static_cast<size_t>(width_) * y;
        row.assign(from, from + width_);
        if (EGifPutLine(gif_, row.data(), static_cast<int>(width_)) != GIF_OK) {
            return Fail("cannot write a frame", error);
        }
    }
    return true;
}

bool GifWriter::Finish(std::string* error) {
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (closed != GIF_OK) {
        const char* words = GifErrorString(code);
        *error = std::string("cannot finish the GIF: ") + (words != nullptr ? words : "");
        return false;
    }
    return staged_.Commit(error);
}
