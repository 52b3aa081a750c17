// GIF files for the tests, written and read with giflib: frames with their own rectangles,
// colour tables, transparency, disposal and delays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/tool_harness.h"

namespace flictools {

struct GifFixtureFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Bytes pixels;          // width x height indices
    Bytes localRgb;        // empty: the global table
    int transparent = -1;  // index, or -1
    int disposal = 1;      // 0 none, 1 leave, 2 clear to background, 3 restore previous
    int delay = 10;        // hundredths
    bool interlaced = false;
};

// A GIF of the given screen with a global table (`globalRgb`, 3 bytes an entry, a power of two
// entries from 2 to 256).
void WriteGifFile(const std::string& path, int width, int height, const Bytes& globalRgb,
                  const std::vector<GifFixtureFrame>& frames);

// What a GIF holds, as giflib reads it.
struct GifContents {
    bool ok = false;
    int width = 0;
    int height = 0;
    Bytes globalRgb;  // 3 bytes an entry
    struct Frame {
        int left, top, width, height;
        Bytes pixels;
        Bytes localRgb;  // empty when the frame has none
        int delay;
        int disposal;
        int transparent;  // index, or -1
    };
    std::vector<Frame> frames;
    bool hasLoop = false;
    int loopCount = -1;  // the NETSCAPE2.0 repeat count
};
GifContents ReadGifFile(const std::string& path);

// What a browser shows after each frame, as RGBA (4 bytes a pixel, alpha 0 where nothing was
// drawn): each frame drawn over the screen the frames before left, after their disposal
// (leave or clear to nothing).
std::vector<Bytes> ComposeGifFrames(const GifContents& gif);

// The MD5 of every frame of an animation (GIF or WebP) as an independent reader decodes it:
// ffmpeg as rgb24 or rgba, Pillow converted to "RGB" or "RGBA" (with the colour of pixels of
// alpha 0 made 0, since what is under them is no part of the picture). Empty when the reader
// fails.
std::vector<std::string> FfmpegFrameMd5s(const std::string& path, const std::string& pixelFormat);
std::vector<std::string> PillowFrameMd5s(const std::string& path, const std::string& mode);
// The RGB of every page of an animation as `flic export` writes it (into the folder
// `scratch`, removed afterwards).
std::vector<Bytes> ExportedPageRgb(const std::string& file, const std::string& scratch);
std::vector<std::string> FrameMd5s(const std::vector<Bytes>& pictures);

// The pictures as a player shows them: a page that repeats the one before is shown longer, not
// again.
template <typename T>
std::vector<T> Shown(std::vector<T> pages) {
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// Pillow's duration of every frame in milliseconds.
std::vector<int> PillowFrameDurations(const std::string& path);

}  // namespace flictools
