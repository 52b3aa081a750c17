// Writing an animated WebP with libwebp's animation encoder, one page at a time, into a file
// that appears only when complete (see staged_file.h). Lossless unless a quality is given;
// each page starts at its own time in milliseconds, so the delays never drift. A single
// lossless page is written as a still picture by the still encoder, without the animation
// encoder's canvases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/files/staged_file.h"

struct WebPAnimEncoder;
struct WebPConfig;
struct WebPPicture;

constexpr int kWebpLossless = -1;

// One page as the encoder takes it, made on any thread (see WebpWriter::MakeFrame).
struct WebpFrame {
    struct PictureDeleter {
        void operator()(WebPPicture* picture) const;
    };
    std::unique_ptr<WebPPicture, PictureDeleter> picture;
    uint64_t startMs = 0;
    std::string error;  // empty when the picture was made
};

class WebpWriter {
  public:
    WebpWriter() = default;
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    // `pages`: how many pages will be given (AddFrame); one is written as a still picture, which
    // is what the animation encoder makes of one frame. `plays`: how many times the animation is
    // shown, 0 for ever. `quality` 0 to 100 for lossy frames, kWebpLossless for lossless ones.
    bool Open(const std::string& path, uint32_t width, uint32_t height, int64_t pages,
              int64_t plays, int quality, std::string* error);
    // One page of `pixels` (width x height indices into `paletteRgb`, 768 bytes), shown from
    // `startMs`; the pixels of `clearIndex` (or none, when -1) show nothing.
    bool AddPage(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                 int clearIndex, uint64_t startMs, std::string* error);
    // Ends the last page at `endMs`, assembles the file (one lossless page given: the still
    // picture) and renames it into place.
    bool Finish(uint64_t endMs, std::string* error);
    // The frames the finished file holds: the encoder folds a page that repeats the one before
    // into that frame's time.
    int frames() const { return frames_; }

    // AddPage in two steps: the page's picture, made on any thread (from `width` x `height`
    // pixels), then given to the encoder in page order. The encoder's own work stays on one
    // thread: each frame it makes is chosen against the frames before it.
    static WebpFrame MakeFrame(const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& paletteRgb, int clearIndex,
                               uint32_t width, uint32_t height, uint64_t startMs);
    // The same from `rgb`: width x height x 3 bytes of red, green, blue, every pixel opaque.
    static WebpFrame MakeRgbFrame(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                  uint64_t startMs);
    // The picture of a still output's page is kept until Finish, so `frame` may be left
    // without it.
    bool AddFrame(WebpFrame& frame, std::string* error);

  private:
    bool EncoderFail(const char* what, std::string* error);
    bool StartAnimation(std::string* error);
    bool AddToAnimation(const WebpFrame& frame, std::string* error);
    bool WriteStill(std::string* error);
    bool WriteFile(const uint8_t* bytes, size_t size, std::string* error);
    bool Config(WebPConfig* config, std::string* error) const;

    StagedFile staged_;
    WebPAnimEncoder* encoder_ = nullptr;  // for an animation
    WebpFrame first_;                     // the page of a still picture
    bool still_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int64_t plays_ = 0;
    int quality_ = kWebpLossless;
    int frames_ = 0;
};
