// Reading an animated GIF with giflib one frame at a time, composited the way browsers show
// it: each frame drawn over what the previous frames left, after the previous frame's disposal
// (leave it, clear its rectangle, or restore what was under it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/images/image.h"

struct GifFileType;

struct GifFrame {
    IndexedImage image;            // the composited picture as a page
    uint16_t delayHundredths = 0;  // as stored; 0 and 1 are played as 10 by browsers
    std::string note;              // how the picture was made a page, when it was reduced
    // The frame changed nothing: its page is the one before, and `image` is left empty, so that
    // a repeated frame costs its own rectangle however large the screen.
    bool repeat = false;
};

// True when the file starts with a GIF signature.
bool IsGifFile(const std::string& path);

class GifReader {
  public:
    GifReader() = default;
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    bool Open(const std::string& path, std::string* error);
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // The next frame; false at the end (with `error` empty) or on a failure (`error` set).
    bool Next(GifFrame* out, std::string* error);
    // True when the file ended early (without its trailer, or inside a frame) after whole
    // frames, which are the ones given.
    bool cutShort() const { return cutShort_; }

  private:
    bool ReadImage(GifFrame* out, std::string* error);
    bool Fail(const char* what, std::string* error);
    // Applies the last frame's disposal; true when it changed a pixel.
    bool Dispose();
    // Whether the canvas pixel is opaque in the colour table_ gives its index, or uncovered
    // and table_ holds the background colour.
    bool Matches(size_t pixel) const;
    uint8_t UncoveredIndex() const;  // the index of uncovered pixels
    // Makes `table` the one pixels are counted against, counting them again when it differs.
    void UseTable(const std::vector<uint8_t>& table);

    GifFileType* gif_ = nullptr;
    std::string path_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int frames_ = 0;
    bool cutShort_ = false;
    std::vector<uint8_t> canvas_;  // RGBA; alpha 0 where nothing was drawn
    // What lay under the last frame's rectangle, for "restore previous".
    std::vector<uint8_t> saved_;
    // The index last drawn at each pixel, and its copy under the rectangle.
    std::vector<uint8_t> indexCanvas_;
    std::vector<uint8_t> savedIndex_;
    std::vector<uint8_t> table_;  // 768 bytes: the colour table of the last frame
    int backgroundIndex_ = -1;    // the first entry of table_ in the background colour
    bool counted_ = false;        // mismatched_ has been counted against table_
    uint64_t mismatched_ = 0;     // pixels that Matches() refuses
    // The last frame's rectangle and disposal, applied before the next frame is drawn.
    int lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
    int lastDisposal_ = 0;
    bool lastIndexed_ = false;  // the last page was made of the indices as drawn
    // The graphics control block waiting for the next image.
    int pendingDisposal_ = 0;
    int pendingTransparent_ = -1;
    uint16_t pendingDelay_ = 0;
};

// The delays of every frame of a GIF in hundredths as stored, read without decoding a pixel,
// so that a writer can plan the timing of all frames before the first is made. A file cut
// short gives the delays of the frames it holds. False with `error` set when it is no GIF.
bool ReadGifDelays(const std::string& path, std::vector<uint16_t>* hundredths, std::string* error);
