// Animations made from true-colour pictures: one palette for all pages, pixels that did not
// change keep their index, moving parts are not dithered by default, and the file is no larger
// than ffmpeg's GIF of the same frames while ffmpeg shows every page close to its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

std::string PageName(const char* stem, uint32_t k) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%02u.png", stem, k);
    return name;
}

// Every frame ffmpeg shows of `path`, as RGB.
std::vector<Bytes> FfmpegFrames(const TempDir& dir, const std::string& path, uint32_t width,
                                uint32_t height) {
    const std::string out = dir.path("frames.rgb");
    std::filesystem::remove(out);
    // passthrough: every decoded frame once, none dropped or repeated for a frame rate.
    const ToolRun run =
        RunShell("ffmpeg -nostdin -hide_banner -v error -i " + Quote(path) +
                 " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + Quote(out));
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(out, std::ios::binary);
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<Bytes> frames;
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes) {
        frames.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(at + frameBytes));
    }
    return frames;
}

// Root mean square difference of two RGB pictures, on channels of 0 to 255.
double RootMeanSquare(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// Page k (from 1) of an export folder.
PalettisedPng ExportedPage(const std::string& folder, uint32_t k) {
    char name[32];
    std::snprintf(name, sizeof(name), "/page-%04u.png", k);
    return ReadPalettisedPng(folder + name);
}

// ffmpeg's testsrc: colour bars and a counter above and below a rainbow strip of 31 rows
// (320 colours a row, about 1500 over the 30 frames) that moves 6 pixels sideways every frame.
TEST(FlicTrueColour, TestsrcFramesAreNoLargerThanFfmpegsGifAndCloseToTheirPictures) {
    TempDir dir;
    constexpr uint32_t kWidth = 320;
    constexpr uint32_t kHeight = 240;
    constexpr uint32_t kFrames = 30;
    const ToolRun made = RunShell(
        "cd " + Quote(dir.path("")) +
        " && ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=10 -frames:v 30 "
        "f%02d.png && ffmpeg -nostdin -v error -i f%02d.png ff.gif");
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<std::string> images;
    std::vector<Bytes> pictures;
    for (uint32_t k = 1; k <= kFrames; ++k) {
        images.push_back(dir.path(PageName("f", k)));
        const RgbPng png = ReadRgbPng(images.back());
        ASSERT_TRUE(png.ok && png.width == kWidth && png.height == kHeight) << images.back();
        pictures.push_back(png.rgb);
    }
    const auto gifSize = std::filesystem::file_size(dir.path("ff.gif"));
    // The GIF's own distance from the pictures (ffmpeg's fixed 3-3-2 palette, dithered).
    const std::vector<Bytes> gifFrames = FfmpegFrames(dir, dir.path("ff.gif"), kWidth, kHeight);
    ASSERT_EQ(gifFrames.size(), kFrames);
    double gifError = 0;
    for (uint32_t k = 0; k < kFrames; ++k) gifError += RootMeanSquare(gifFrames[k], pictures[k]);
    gifError /= kFrames;

    // At the default target quality (70) these pages come to a root mean square error of about
    // 3 (ffmpeg's GIF: 9). A page drawn with another page's indices or colours is tens away. 4
    // leaves room for other versions of libimagequant; at quality 100 the pages come to about
    // 0.4.
    constexpr double kMostError = 4.0;
    constexpr double kMostErrorAtFullQuality = 1.0;
    const struct {
        std::vector<std::string> options;
        double mostError;
        const char* note;
    } cases[] = {
        {{}, kMostError, "dithered where the pages stay still"},
        {{"--no-dither"}, kMostError, "(no dithering)"},
        {{"--dither"}, kMostError, "(dithered)"},
        {{"--quality", "100"}, kMostErrorAtFullQuality, "one palette of 256 colours"},
        {{"--chunks", "any"}, kMostError, "dithered where the pages stay still"},
    };
    uintmax_t defaultSize = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? std::string("defaults") : c.options[0]);
        const std::string file = dir.path("t.flc");
        std::vector<std::string> args = {"create", file};
        args.insert(args.end(), images.begin(), images.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.note)) << run.output;
        const auto size = std::filesystem::file_size(file);
        if (c.options.empty()) {
            // The strip's rows change in runs of a few pixels at any column. DELTA_FLC, the
            // only delta of FLC files, stores words: a run of odd length or a single pixel
            // costs a word more than the byte-wise DELTA_FLI (--chunks any), and yet the
            // standard chunks stay below the GIF (0.89 times it).
            defaultSize = size;
            EXPECT_LE(size, gifSize);
        } else if (c.options[0] == "--chunks") {
            EXPECT_LE(size, gifSize);
            EXPECT_LT(size, defaultSize);
        } else if (c.options[0] == "--no-dither") {
            EXPECT_LE(size, defaultSize);
        } else {
            // Dithering the moving strip, or colours for all of it, makes every frame larger.
            EXPECT_GT(size, defaultSize);
        }
        std::printf("note: testsrc %s: %ju bytes, ffmpeg's GIF %ju (%.2fx)\n",
                    c.options.empty() ? "defaults" : c.options[0].c_str(), size, gifSize,
                    static_cast<double>(size) / static_cast<double>(gifSize));

        // ffmpeg shows the closing frame as one frame more: page 1 again.
        const std::vector<Bytes> frames = FfmpegFrames(dir, file, kWidth, kHeight);
        ASSERT_EQ(frames.size(), kFrames + 1);
        double error = 0;
        for (uint32_t k = 0; k < kFrames; ++k) {
            const double pageError = RootMeanSquare(frames[k], pictures[k]);
            EXPECT_LE(pageError, c.mostError) << "ffmpeg frame " << k + 1;
            error += pageError;
        }
        EXPECT_EQ(frames[kFrames], frames[0]) << "the closing frame";
        EXPECT_LT(error / kFrames, gifError);
    }
}

// A smooth true-colour background (far more than 256 colours) with a square that moves right
// by 8 pixels a page.
Bytes MovingSquarePicture(uint32_t width, uint32_t height, uint32_t page) {
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool square = x >= 8 * page && x < 8 * page + 16 && y >= 20 && y < 36;
            if (square) {
                rgb.insert(rgb.end(), {250, 250, 40});
            } else {
                rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 255 / (width - 1)),
                                       static_cast<uint8_t>(y * 255 / (height - 1)),
                                       static_cast<uint8_t>((x + 2 * y) % 256)});
            }
        }
    }
    return rgb;
}

TEST(FlicTrueColour, UnchangedPixelsKeepTheirIndexAndMovingPartsTakeTheNearestColour) {
    TempDir dir;
    constexpr uint32_t kWidth = 96;
    constexpr uint32_t kHeight = 64;
    constexpr uint32_t kPages = 5;
    std::vector<std::string> images;
    std::vector<Bytes> pictures;
    for (uint32_t k = 0; k < kPages; ++k) {
        pictures.push_back(MovingSquarePicture(kWidth, kHeight, k));
        images.push_back(dir.path(PageName("m", k)));
        WriteTrueColourPngFile(images.back(), kWidth, kHeight, pictures.back(), "RGB");
    }
    // Each mode's pages, exported.
    auto make = [&](const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"create", dir.path(name + ".flc")};
        args.insert(args.end(), images.begin(), images.end());
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = RunFlic(args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "reduced together to one palette")) << run.output;
        const std::string folder = dir.path(name);
        EXPECT_EQ(RunFlic({"export", dir.path(name + ".flc"), folder}).status, 0);
        std::vector<PalettisedPng> pages;
        for (uint32_t k = 1; k <= kPages; ++k) pages.push_back(ExportedPage(folder, k));
        return pages;
    };
    const std::vector<PalettisedPng> still = make("still", {});
    const std::vector<PalettisedPng> always = make("always", {"--dither"});
    const std::vector<PalettisedPng> never = make("never", {"--no-dither"});
    for (const auto* mode : {&still, &always, &never}) {
        for (const PalettisedPng& page : *mode) {
            ASSERT_TRUE(page.ok && page.width == kWidth && page.height == kHeight);
            EXPECT_EQ(page.paletteRgb, (*mode)[0].paletteRgb) << "one palette for all pages";
        }
    }
    // The three modes choose one palette from the same pictures.
    ASSERT_EQ(still[0].paletteRgb, always[0].paletteRgb);
    ASSERT_EQ(still[0].paletteRgb, never[0].paletteRgb);

    // Page 1 is dithered unless --no-dither, which gives it other indices on this shading.
    EXPECT_EQ(still[0].pixels, always[0].pixels);
    EXPECT_NE(still[0].pixels, never[0].pixels);
    for (uint32_t k = 1; k < kPages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        size_t changed = 0;
        for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
            const bool same = std::equal(pictures[k].begin() + 3 * static_cast<long>(i),
                                         pictures[k].begin() + 3 * static_cast<long>(i) + 3,
                                         pictures[k - 1].begin() + 3 * static_cast<long>(i));
            if (same) {
                // In every mode, dithered or not: the index of the page before.
                EXPECT_EQ(still[k].pixels[i], still[k - 1].pixels[i]) << "pixel " << i;
                EXPECT_EQ(always[k].pixels[i], always[k - 1].pixels[i]) << "pixel " << i;
                EXPECT_EQ(never[k].pixels[i], never[k - 1].pixels[i]) << "pixel " << i;
            } else {
                // The moving part: by default the nearest colour, as --no-dither gives it, by
                // the distance of red, green and blue among the palette's colours.
                EXPECT_EQ(still[k].pixels[i], never[k].pixels[i]) << "pixel " << i;
                const uint8_t* colour = &pictures[k][3 * i];
                auto distance = [&](int entry) {
                    int sum = 0;
                    for (int c = 0; c < 3; ++c) {
                        const int d = int{still[k].paletteRgb[3 * entry + c]} - colour[c];
                        sum += d * d;
                    }
                    return sum;
                };
                int nearest = INT32_MAX;
                for (int entry = 0; entry < still[k].entries; ++entry) {
                    nearest = std::min(nearest, distance(entry));
                }
                EXPECT_EQ(distance(still[k].pixels[i]), nearest) << "pixel " << i;
                ++changed;
            }
        }
        EXPECT_GT(changed, 0u);
    }
}

// Palettised pages among true-colour ones are reduced together with them from their own
// colours: a bright palettised page before or after dark noise keeps its colours.
TEST(FlicTrueColour, PalettisedPagesAmongTrueColourOnesBringTheirOwnColours) {
    TempDir dir;
    constexpr uint32_t kWidth = 64;
    constexpr uint32_t kHeight = 48;
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    Bytes noise(3 * kPixels);
    for (size_t i = 0; i < kPixels; ++i) {  // dark noise of far more than 256 colours
        noise[3 * i] = static_cast<uint8_t>(i % 128);
        noise[3 * i + 1] = static_cast<uint8_t>(i / 128 * 5);
        noise[3 * i + 2] = static_cast<uint8_t>(i * 37 % 128);
    }
    const std::string dark = dir.path("dark.png");
    WriteTrueColourPngFile(dark, kWidth, kHeight, noise, "RGB");
    Bytes palette(768, 0);
    palette[0] = 255;  // entry 0: pure red
    palette[5] = 255;  // entry 1: pure blue
    Bytes pixels(kPixels, 0);
    for (size_t i = 0; i < kPixels / 2; ++i) pixels[i] = 1;
    const std::string bright = dir.path("bright.png");
    WritePalettisedPngFile(bright, kWidth, kHeight, pixels, palette, 2);
    struct Case {
        const char* what;
        std::vector<std::string> images;
        uint32_t brightPage;
    };
    const Case cases[] = {
        {"after a true-colour page", {dark, bright, dark}, 2},
        {"before a true-colour page", {bright, dark, dark}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string flc = dir.path("mixed.flc");
        std::vector<std::string> args = {"create", flc};
        args.insert(args.end(), c.images.begin(), c.images.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "reduced together to one palette")) << run.output;
        const std::string folder = dir.path(std::string("pages-") + std::to_string(c.brightPage));
        ASSERT_EQ(RunFlic({"export", flc, folder}).status, 0);
        const PalettisedPng page = ExportedPage(folder, c.brightPage);
        ASSERT_TRUE(page.ok);
        for (const size_t i : {size_t{0}, kPixels - 1}) {
            const uint8_t* shown = &page.paletteRgb[3 * size_t{page.pixels[i]}];
            const uint8_t* wanted = &palette[3 * size_t{pixels[i]}];
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(shown[channel], wanted[channel], 8) << "pixel " << i;
            }
        }
    }
}

}  // namespace
}  // namespace flictools
