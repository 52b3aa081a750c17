#include "tools/images/webp_write.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "tools/images/image.h"

namespace {

// The encoder takes timestamps as an int of milliseconds: 24 days.
constexpr uint64_t kLatestTimestamp = INT_MAX;

int Timestamp(uint64_t ms) {
    return static_cast<int>(std::min(ms, kLatestTimestamp));
}

struct PictureOwner {
    WebPPicture picture;
    ~PictureOwner() { WebPPictureFree(&picture); }
};

}  // namespace

WebpWriter::~WebpWriter() {
    if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
}

bool WebpWriter::EncoderFail(const char* what, std::string* error) {
    const char* words = WebPAnimEncoderGetError(encoder_);
    *error = std::string(what) +
             (words != nullptr && *words != '\0' ? std::string(": ") + words : std::string());
    return false;
}

bool WebpWriter::Open(const std::string& path, uint32_t width, uint32_t height, int64_t plays,
                      int quality, std::string* error) {
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        *error = "a WebP picture is at most " + std::to_string(WEBP_MAX_DIMENSION) +
                 " pixels wide and high";
        return false;
    }
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        *error = "the WebP library is not the version the tool was built with";
        return false;
    }
    options.anim_params.loop_count = static_cast<int>(std::clamp<int64_t>(plays, 0, 65535));
    options.anim_params.bgcolor = 0x00000000;  // nothing behind the first page
    encoder_ = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
    if (encoder_ == nullptr) {
        *error = "out of memory for the WebP encoder";
        return false;
    }
    width_ = width;
    height_ = height;
    quality_ = quality;
    rgba_.resize(4 * static_cast<size_t>(width) * height);
    return staged_.Begin(path, error);
}

bool WebpWriter::AddPage(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                         int clearIndex, uint64_t startMs, std::string* error) {
    uint8_t lookup[kPageColours][4];
    for (int i = 0; i < kPageColours; ++i) {
        lookup[i][0] = paletteRgb[3 * i];
        lookup[i][1] = paletteRgb[3 * i + 1];
        lookup[i][2] = paletteRgb[3 * i + 2];
        lookup[i][3] = i == clearIndex ? 0 : 0xFF;
    }
    for (size_t i = 0; i < pixels.size(); ++i) std::copy_n(lookup[pixels[i]], 4, &rgba_[4 * i]);

    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        *error = "the WebP library is not the version the tool was built with";
        return false;
    }
    if (quality_ == kWebpLossless) {
        config.lossless = 1;
        config.exact = 1;  // the colour under a clear pixel is kept too
    } else {
        config.quality = static_cast<float>(quality_);
    }
    PictureOwner owner;
    WebPPicture& picture = owner.picture;
    if (!WebPPictureInit(&picture)) {
        *error = "the WebP library is not the version the tool was built with";
        return false;
    }
    picture.use_argb = 1;
    picture.width = static_cast<int>(width_);
    picture.height = static_cast<int>(height_);
    if (!WebPPictureImportRGBA(&picture, rgba_.data(), static_cast<int>(4 * width_))) {
        *error = "out of memory for a WebP frame";
        return false;
    }
    if (!WebPAnimEncoderAdd(encoder_, &picture, Timestamp(startMs), &config)) {
        return EncoderFail("cannot encode a WebP frame", error);
    }
    return true;
}

bool WebpWriter::Finish(uint64_t endMs, std::string* error) {
    if (!WebPAnimEncoderAdd(encoder_, nullptr, Timestamp(endMs), nullptr)) {
        return EncoderFail("cannot end the WebP animation", error);
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_, &data)) {
        return EncoderFail("cannot assemble the WebP file", error);
    }
    const std::unique_ptr<WebPData, void (*)(WebPData*)> owned(&data, WebPDataClear);
    std::FILE* file = std::fopen(staged_.path().c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write the WebP file";
        return false;
    }
    const bool written = std::fwrite(data.bytes, 1, data.size, file) == data.size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write the WebP file";
        return false;
    }
    return staged_.Commit(error, StagedFile::Flush::kNone);
}
