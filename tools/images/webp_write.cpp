/*
 * Makes ARGB pictures from palette or RGB pages and encodes them with libwebp into one file. Open
 * chooses between two paths by the number of pages: a still picture, whose only frame is held
 * until Finish encodes it, or an animation, whose frames go to the encoder as they arrive. Frames
 * are made by static methods that touch no writer state, and a failure travels inside the frame
 * until AddFrame reports it. Both paths end in WriteFile, which writes the staged file and commits
 * it. The calls must come as Open, then the pages in order, then Finish.
 */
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

// The minimum is taken while the value is still 64 bits wide, so the cast cannot overflow:
// 3000000000 ms becomes 2147483647.
int Timestamp(uint64_t ms) {
    return static_cast<int>(std::min(ms, kLatestTimestamp));
}

// A frame whose ARGB picture of `width` x `height` is allocated, to be filled; `error` says why
// when it could not be.
WebpFrame NewFrame(uint32_t width, uint32_t height, uint64_t startMs) {
    WebpFrame frame;
    frame.startMs = startMs;
    // The parentheses zero the struct, so the deleter's WebPPictureFree finds null buffers even if
    // the initialisation below fails.
    frame.picture.reset(new WebPPicture());
    WebPPicture& picture = *frame.picture;
    if (!WebPPictureInit(&picture)) {
        frame.error = "the WebP library is not the version the tool was built with";
        return frame;
    }
    // This must be set before WebPPictureAlloc, which allocates either the ARGB or the YUV planes
    // according to it. The frame makers write through `argb`.
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    if (!WebPPictureAlloc(&picture)) frame.error = "out of memory for a WebP frame";
    return frame;
}

}  // namespace

// WebPPictureFree releases the pixel buffers but not the struct, which NewFrame allocated with
// new, so both steps are needed and in this order.
void WebpFrame::PictureDeleter::operator()(WebPPicture* picture) const {
    WebPPictureFree(picture);
    delete picture;
}

// The encoder lives until here, even after Finish, because EncoderFail reads its error text from
// it. A still picture never creates one.
WebpWriter::~WebpWriter() {
    if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
}

// Returns false in every case, so that a caller can fail with a single return. libwebp's own words
// are added only when there are some.
bool WebpWriter::EncoderFail(const char* what, std::string* error) {
    const char* words = WebPAnimEncoderGetError(encoder_);
    *error = std::string(what) +
             (words != nullptr && *words != '\0' ? std::string(": ") + words : std::string());
    return false;
}

bool WebpWriter::Open(const std::string& path, uint32_t width, uint32_t height, int64_t pages,
                      int64_t plays, int quality, std::string* error) {
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        *error = "a WebP picture is at most " + std::to_string(WEBP_MAX_DIMENSION) +
                 " pixels wide and high";
        return false;
    }
    width_ = width;
    height_ = height;
    plays_ = plays;
    quality_ = quality;
    // One page is a still picture, made by the still encoder, which holds no canvases of its own
    // beside the page's (the animation encoder holds three, too many for the largest pictures).
    // Lossless, it is the picture the animation encoder makes of one frame, byte for byte; lossy,
    // the animation encoder would prepare the clear pixels of its first frame its own way, and
    // neither way is the smaller on every page.
    still_ = pages == 1;
    // The encoder is made before the staged file is begun, so a failure here leaves no staging to
    // undo.
    if (!still_ && !StartAnimation(error)) return false;
    return staged_.Begin(path, error);
}

bool WebpWriter::StartAnimation(std::string* error) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        *error = "the WebP library is not the version the tool was built with";
        return false;
    }
    // The format stores the loop count in 16 bits, and 0 means for ever. 70000 plays become 65535,
    // and a negative count becomes 0.
    options.anim_params.loop_count = static_cast<int>(std::clamp<int64_t>(plays_, 0, 65535));
    options.anim_params.bgcolor = 0x00000000;  // nothing behind the first page
    encoder_ = WebPAnimEncoderNew(static_cast<int>(width_), static_cast<int>(height_), &options);
    if (encoder_ == nullptr) {
        *error = "out of memory for the WebP encoder";
        return false;
    }
    return true;
}

// A frame that could not be made needs no check here, since AddFrame turns its `error` into the
// failure.
bool WebpWriter::AddPage(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                         int clearIndex, uint64_t startMs, std::string* error) {
    WebpFrame frame = MakeFrame(pixels, paletteRgb, clearIndex, width_, height_, startMs);
    return AddFrame(frame, error);
}

// `pixels` must hold width x height indices and `paletteRgb` all 768 bytes, as the table below is
// built from all 256 entries whether or not they are used.
WebpFrame WebpWriter::MakeFrame(const std::vector<uint8_t>& pixels,
                                const std::vector<uint8_t>& paletteRgb, int clearIndex,
                                uint32_t width, uint32_t height, uint64_t startMs) {
    WebpFrame frame = NewFrame(width, height, startMs);
    if (!frame.error.empty()) return frame;
    WebPPicture& picture = *frame.picture;
    // Straight into the picture's ARGB words, as importing RGBA bytes would give them.
    uint32_t lookup[kPageColours];
    for (int i = 0; i < kPageColours; ++i) {
        // A `clearIndex` of -1 matches no entry, so every colour stays opaque. The clear entry
        // loses only its alpha: 12 34 56 in hex gives 0xFF123456 when opaque and 0x00123456 when
        // clear, which keeps the colour for the lossless `exact` setting.
        const uint32_t alpha = i == clearIndex ? 0 : 0xFFu;
        lookup[i] = alpha << 24 | uint32_t{paletteRgb[3 * i]} << 16 |
                    uint32_t{paletteRgb[3 * i + 1]} << 8 | paletteRgb[3 * i + 2];
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels.data() + static_cast<size_t>(y) * width;
        // `argb_stride` counts pixels, not bytes, and may be larger than the width, so each row's
        // start is computed from it. The source rows are packed without gaps.
        uint32_t* to = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
        for (uint32_t x = 0; x < width; ++x) to[x] = lookup[from[x]];
    }
    return frame;
}

WebpFrame WebpWriter::MakeRgbFrame(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                   uint64_t startMs) {
    WebpFrame frame = NewFrame(width, height, startMs);
    if (!frame.error.empty()) return frame;
    WebPPicture& picture = *frame.picture;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are packed at three bytes a pixel: with a width of 100, row 2 starts at byte 600.
        // Widening `y` first keeps the product from wrapping at 32 bits.
        const uint8_t* from = rgb.data() + static_cast<size_t>(y) * width * 3;
        uint32_t* to = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
        for (uint32_t x = 0; x < width; ++x, from += 3) {
            to[x] = 0xFFu << 24 | uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
        }
    }
    return frame;
}

// Fills a fresh configuration for each encode, from the quality given to Open. WebPConfigInit
// starts out lossy, so the other branch has only the quality to set.
bool WebpWriter::Config(WebPConfig* config, std::string* error) const {
    if (!WebPConfigInit(config)) {
        *error = "the WebP library is not the version the tool was built with";
        return false;
    }
    if (quality_ == kWebpLossless) {
        config->lossless = 1;
        config->exact = 1;  // the colour under a clear pixel is kept too
    } else {
        config->quality = static_cast<float>(quality_);
    }
    return true;
}

// For a still picture this takes the frame's picture away from the caller; for an animation the
// caller keeps it and frees it. A second page of a still picture is refused rather than replacing
// the first.
bool WebpWriter::AddFrame(WebpFrame& frame, std::string* error) {
    if (!frame.error.empty()) {
        *error = frame.error;
        return false;
    }
    if (!still_) return AddToAnimation(frame, error);
    if (first_.picture) {
        *error = "a still WebP picture holds one page";
        return false;
    }
    first_ = std::move(frame);
    return true;
}

bool WebpWriter::AddToAnimation(const WebpFrame& frame, std::string* error) {
    WebPConfig config;
    if (!Config(&config, error)) return false;
    // libwebp refuses a timestamp lower than the one before, so pages must arrive in order of
    // their start times.
    if (!WebPAnimEncoderAdd(encoder_, frame.picture.get(), Timestamp(frame.startMs), &config)) {
        return EncoderFail("cannot encode a WebP frame", error);
    }
    return true;
}

bool WebpWriter::WriteStill(std::string* error) {
    WebPConfig config;
    if (!Config(&config, error)) return false;
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    // The guard frees the encoded bytes on every return. Its deleter clears the writer's buffer
    // and does not delete `memory` itself, which is on the stack.
    const std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> owned(
        &memory, WebPMemoryWriterClear);
    WebPPicture& picture = *first_.picture;
    // WebPEncode hands its output to `writer`, and WebPMemoryWrite finds its buffer through
    // `custom_ptr`, so both must be set before encoding.
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    if (!WebPEncode(&config, &picture)) {
        *error = picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
                     ? "out of memory for the WebP encoder"
                     : "cannot encode the WebP picture";
        return false;
    }
    // Frees the page's pixels before the file is written; the encoded bytes are in `memory` and
    // stay valid. `picture` refers to the freed struct from here on and must not be used.
    first_ = WebpFrame{};
    frames_ = 1;
    return WriteFile(memory.mem, memory.size, error);
}

bool WebpWriter::Finish(uint64_t endMs, std::string* error) {
    if (still_) {
        if (!first_.picture) {
            *error = "no page to write";
            return false;
        }
        return WriteStill(error);
    }
    // A null frame tells the encoder that no more will come, and its timestamp gives the last page
    // its length: a page started at 900 with an end of 1000 lasts 100 ms. This has to come before
    // the assembly.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, Timestamp(endMs), nullptr)) {
        return EncoderFail("cannot end the WebP animation", error);
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_, &data)) {
        return EncoderFail("cannot assemble the WebP file", error);
    }
    const std::unique_ptr<WebPData, void (*)(WebPData*)> owned(&data, WebPDataClear);
    // The 0 makes the mux refer to the bytes in `data` without copying them, so it must be deleted
    // before `owned` clears them. The mux serves only to count frames: if it cannot be made, the
    // file is still written and `frames_` keeps its value.
    if (WebPMux* mux = WebPMuxCreate(&data, 0)) {
        int frames = 0;
        // A single frame is written as a still picture, which holds no frame chunk.
        if (WebPMuxNumChunks(mux, WEBP_CHUNK_ANMF, &frames) == WEBP_MUX_OK) {
            frames_ = std::max(frames, 1);
        }
        WebPMuxDelete(mux);
    }
    return WriteFile(data.bytes, data.size, error);
}

bool WebpWriter::WriteFile(const uint8_t* bytes, size_t size, std::string* error) {
    std::FILE* file = std::fopen(staged_.path().c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write the WebP file";
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    // Closed even after a short write, so the handle does not leak. The result matters as much as
    // fwrite's, because buffered bytes may reach the disk, and fail, only at the close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write the WebP file";
        return false;
    }
    // The commit comes after the close, once all the bytes have been handed over; the failures
    // above return without committing.
    return staged_.Commit(error, StagedFile::Flush::kNone);
}
