// flic gif and create from a GIF: colours, delays and loops as giflib reads them, frames
// composited as browsers show them, and the round trip that keeps every page.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// Every page of two animations, exported, is the same PNG.
void ExpectSamePages(const TempDir& dir, const std::string& a, const std::string& b, size_t pages) {
    const std::string outA = dir.path("pages-a");
    const std::string outB = dir.path("pages-b");
    ASSERT_EQ(RunFlic({"export", a, outA}).status, 0);
    ASSERT_EQ(RunFlic({"export", b, outB}).status, 0);
    for (size_t i = 1; i <= pages + 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04zu.png", i);
        if (i == pages + 1) {
            EXPECT_FALSE(std::filesystem::exists(outB + name)) << "a page too many";
            break;
        }
        const PalettisedPng pa = ReadPalettisedPng(outA + name);
        const PalettisedPng pb = ReadPalettisedPng(outB + name);
        ASSERT_TRUE(pa.ok && pb.ok) << name;
        EXPECT_EQ(pa.pixels, pb.pixels) << "page " << i;
        EXPECT_EQ(pa.paletteRgb, pb.paletteRgb) << "page " << i;
    }
}

// The demonstration animation of `frames` frames, whose palette changes on every page.
std::string MakeDriftingAnimation(const TempDir& dir, int frames) {
    const std::string made = dir.path("made.flc");
    EXPECT_EQ(
        RunFlic({"demo-frames", dir.path("frames"), "--frames", std::to_string(frames)}).status, 0);
    std::vector<std::string> create = {"create", made};
    for (int i = 1; i <= frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%04d.png", i);
        create.push_back(dir.path("frames") + name);
    }
    EXPECT_EQ(RunFlic(create).status, 0);
    return made;
}

TEST(FlicGif, RoundTripThroughAGifKeepsEveryPage) {
    // An FLC with a prefix and a stamp, an FLI of 1/70 s ticks, a file whose palette drifts.
    TempDir dir;
    const std::string made = MakeDriftingAnimation(dir, 12);
    const struct {
        std::string file;
        size_t pages;
    } cases[] = {
        {SamplePath("pillow_2422.flc"), 27}, {SamplePath("animpro_ANN2.FLI"), 19}, {made, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string gif = dir.path("round.gif");
        const std::string back = dir.path("back.flc");
        const ToolRun toGif = RunFlic({"gif", c.file, gif});
        ASSERT_EQ(toGif.status, 0) << toGif.output;
        const ToolRun fromGif = RunFlic({"create", back, gif});
        ASSERT_EQ(fromGif.status, 0) << fromGif.output;
        ExpectSamePages(dir, c.file, back, c.pages);
        std::filesystem::remove_all(dir.path("pages-a"));
        std::filesystem::remove_all(dir.path("pages-b"));
    }
}

TEST(FlicGif, PagesWithTheirOwnPalettesGetLocalColourTables) {
    TempDir dir;
    const struct {
        std::string file;
        size_t pages;
        size_t localTables;
    } cases[] = {{SamplePath("pillow_2422.flc"), 27, 0}, {MakeDriftingAnimation(dir, 6), 6, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string gif = dir.path("out.gif");
        ASSERT_EQ(RunFlic({"gif", c.file, gif}).status, 0);
        const GifContents contents = ReadGifFile(gif);
        ASSERT_TRUE(contents.ok);
        ASSERT_EQ(contents.frames.size(), c.pages);
        EXPECT_EQ(contents.width, 320);
        EXPECT_EQ(contents.height, 200);

        // The pages' palettes as the tool exports them decide which frames need a table.
        const std::string pages = dir.path("pages");
        std::filesystem::remove_all(pages);
        ASSERT_EQ(RunFlic({"export", c.file, pages}).status, 0);
        const PalettisedPng first = ReadPalettisedPng(pages + "/page-0001.png");
        ASSERT_TRUE(first.ok);
        EXPECT_EQ(contents.globalRgb, first.paletteRgb);
        size_t localTables = 0;
        // Each frame is the rectangle that changed, drawn over the frames before it.
        Bytes screen(static_cast<size_t>(contents.width) * contents.height, 0);
        for (size_t i = 0; i < contents.frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "/page-%04zu.png", i + 1);
            const PalettisedPng page = ReadPalettisedPng(pages + name);
            const GifContents::Frame& frame = contents.frames[i];
            EXPECT_EQ(frame.disposal, 1) << "frame " << i + 1;
            if (i == 0) {
                EXPECT_EQ(frame.width * frame.height, contents.width * contents.height);
            }
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    screen[static_cast<size_t>(frame.top + y) * contents.width + frame.left + x] =
                        frame.pixels[static_cast<size_t>(y) * frame.width + x];
                }
            }
            EXPECT_EQ(screen, page.pixels) << "frame " << i + 1;
            if (page.paletteRgb == first.paletteRgb) {
                EXPECT_TRUE(frame.localRgb.empty()) << "frame " << i + 1;
            } else {
                EXPECT_EQ(frame.localRgb, page.paletteRgb) << "frame " << i + 1;
                ++localTables;
            }
        }
        EXPECT_EQ(localTables, c.localTables);
    }
}

TEST(FlicGif, DelaysBecomeHundredthsAndTheAnimationLoops) {
    TempDir dir;
    // FLC delays in ms, FLI delays in 1/70 s: nearest hundredth, halves up, never under 2.
    const struct {
        const char* sample;
        uint32_t speed;
        int hundredths;
    } cases[] = {
        {"pillow_2422.flc", 70, 7},  {"pillow_2422.flc", 75, 8},     {"pillow_2422.flc", 74, 7},
        {"pillow_2422.flc", 4, 2},   {"pillow_2422.flc", 2000, 200}, {"animpro_ANN2.FLI", 5, 7},
        {"animpro_ANN2.FLI", 7, 10}, {"animpro_ANN2.FLI", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " speed " + std::to_string(c.speed));
        flictest::Bytes bytes = flictest::ReadFileBytes(SamplePath(c.sample));
        for (int b = 0; b < 4; ++b) bytes[16 + b] = static_cast<uint8_t>(c.speed >> (8 * b));
        const std::string file = dir.path(std::string("speed-") + c.sample);
        flictest::WriteFileBytes(file, bytes);
        const std::string gif = dir.path("delay.gif");
        const ToolRun run = RunFlic({"gif", file, gif, "--pages", "1-3"});
        ASSERT_EQ(run.status, 0) << run.output;
        const GifContents contents = ReadGifFile(gif);
        ASSERT_TRUE(contents.ok);
        ASSERT_EQ(contents.frames.size(), 3u);
        for (const auto& frame : contents.frames) EXPECT_EQ(frame.delay, c.hundredths);
        EXPECT_TRUE(contents.hasLoop);
        EXPECT_EQ(contents.loopCount, 0);
    }

    const struct {
        const char* loop;
        bool hasLoop;
        int repeats;
    } loops[] = {{"0", true, 0}, {"1", false, -1}, {"3", true, 2}};
    for (const auto& l : loops) {
        const std::string gif = dir.path("loop.gif");
        ASSERT_EQ(RunFlic({"gif", SamplePath("pillow_2422.flc"), gif, "--loop", l.loop}).status, 0);
        const GifContents contents = ReadGifFile(gif);
        EXPECT_EQ(contents.hasLoop, l.hasLoop) << l.loop;
        if (l.hasLoop) {
            EXPECT_EQ(contents.loopCount, l.repeats) << l.loop;
        }
    }
}

TEST(FlicGif, CreateCompositesFramesByTheirDisposal) {
    // A 4 x 2 screen, global colours 0 black, 1 red, 2 green, 3 blue.
    TempDir dir;
    const Bytes global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    GifFixtureFrame full;  // all red
    full.width = 4;
    full.height = 2;
    full.pixels.assign(8, 1);
    full.delay = 20;
    GifFixtureFrame patch;  // green in the middle two columns of the top row, then cleared
    patch.left = 1;
    patch.width = 2;
    patch.height = 1;
    patch.pixels = {2, 2};
    patch.disposal = 2;
    patch.delay = 20;
    GifFixtureFrame holey;  // blue with a transparent hole at its second pixel, then restored
    holey.left = 0;
    holey.top = 1;
    holey.width = 2;
    holey.height = 1;
    holey.pixels = {3, 0};
    holey.transparent = 0;
    holey.disposal = 3;
    holey.delay = 50;
    GifFixtureFrame local;  // a frame with its own table: entry 1 is white
    local.left = 3;
    local.top = 0;
    local.width = 1;
    local.height = 1;
    local.pixels = {1};
    local.localRgb = {0, 0, 0, 255, 255, 255};
    local.delay = 20;
    const std::string gif = dir.path("anim.gif");
    WriteGifFile(gif, 4, 2, global, {full, patch, holey, local});

    const std::string flc = dir.path("anim.flc");
    const ToolRun run = RunFlic({"create", flc, gif});
    ASSERT_EQ(run.status, 0) << run.output;
    // Three frames of 200 ms, one of 500 ms: the most common wins, and a note says so.
    EXPECT_TRUE(Contains(run.output, "different delays")) << run.output;
    EXPECT_TRUE(Contains(run.output, "200 ms")) << run.output;

    using Rgb = std::array<uint8_t, 3>;
    const Rgb R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255}, K{0, 0, 0};
    // What is left after the patch is cleared: transparent, shown over black.
    const std::vector<std::vector<Rgb>> expected = {
        {R, R, R, R, R, R, R, R},
        {R, G, G, R, R, R, R, R},
        {R, K, K, R, B, R, R, R},
        {R, K, K, W, R, R, R, R},
    };
    const std::string out = dir.path("pages");
    ASSERT_EQ(RunFlic({"export", flc, out}).status, 0);
    for (size_t p = 0; p < expected.size(); ++p) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04zu.png", p + 1);
        const PalettisedPng png = ReadPalettisedPng(out + name);
        ASSERT_TRUE(png.ok) << name;
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t* c = &png.paletteRgb[3 * png.pixels[i]];
            EXPECT_EQ((Rgb{c[0], c[1], c[2]}), expected[p][i])
                << "page " << p + 1 << " pixel " << i;
        }
    }
    const ToolRun info = RunFlic({"info", flc, "--json"});
    EXPECT_TRUE(Contains(info.output, "\"delay_ms\": 200")) << info.output;

    // The same GIF laid over white instead of black.
    ASSERT_EQ(RunFlic({"create", flc, gif, "--background", "FFFFFF"}).status, 0);
    const std::string white = dir.path("white");
    ASSERT_EQ(RunFlic({"export", flc, white, "--pages", "3"}).status, 0);
    const PalettisedPng png = ReadPalettisedPng(white + "/page-0003.png");
    ASSERT_TRUE(png.ok);
    const uint8_t* c = &png.paletteRgb[3 * png.pixels[1]];
    EXPECT_EQ((Rgb{c[0], c[1], c[2]}), W);
}

TEST(FlicGif, InterlacedAndOverhangingFramesLandOnTheirRows) {
    // A 2 x 11 screen: an interlaced frame whose row y has colour y % 4, then a frame hanging
    // over the right and bottom edges.
    TempDir dir;
    const Bytes global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    GifFixtureFrame rows;
    rows.width = 2;
    rows.height = 11;
    for (int y = 0; y < 11; ++y)
        rows.pixels.insert(rows.pixels.end(), 2, static_cast<uint8_t>(y % 4));
    rows.interlaced = true;
    GifFixtureFrame over;
    over.left = 1;
    over.top = 9;
    over.width = 5;
    over.height = 5;
    over.pixels.assign(25, 1);
    const std::string gif = dir.path("rows.gif");
    WriteGifFile(gif, 2, 11, global, {rows, over});
    const std::string flc = dir.path("rows.flc");
    const ToolRun run = RunFlic({"create", flc, gif});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string out = dir.path("pages");
    ASSERT_EQ(RunFlic({"export", flc, out}).status, 0);
    const PalettisedPng first = ReadPalettisedPng(out + "/page-0001.png");
    const PalettisedPng second = ReadPalettisedPng(out + "/page-0002.png");
    ASSERT_TRUE(first.ok && second.ok);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 2; ++x) {
            const size_t i = static_cast<size_t>(y) * 2 + x;
            EXPECT_EQ(first.pixels[i], y % 4) << x << "," << y;
            const int expected = (x == 1 && y >= 9) ? 1 : y % 4;
            EXPECT_EQ(second.pixels[i], expected) << x << "," << y;
        }
    }
}

TEST(FlicGif, ACutGifGivesItsWholeFramesWithANote) {
    TempDir dir;
    const Bytes global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<GifFixtureFrame> frames;
    for (uint8_t colour = 1; colour <= 3; ++colour) {
        GifFixtureFrame f;
        f.width = 16;
        f.height = 16;
        for (int i = 0; i < 256; ++i) f.pixels.push_back(static_cast<uint8_t>((i * colour) % 4));
        frames.push_back(f);
    }
    const std::string two = dir.path("two.gif");
    const std::string three = dir.path("three.gif");
    WriteGifFile(two, 16, 16, global, {frames[0], frames[1]});
    WriteGifFile(three, 16, 16, global, frames);
    const size_t twoFrames = std::filesystem::file_size(two) - 1;  // all but the trailer
    const flictest::Bytes whole = flictest::ReadFileBytes(three);
    const struct {
        size_t length;
        const char* says;
    } cases[] = {
        {whole.size() - 1, "its 3 whole frames are used"},
        {twoFrames + 20, "its 2 whole frames are used"},
    };
    for (const auto& c : cases) {
        const std::string cut = dir.path("cut.gif");
        flictest::WriteFileBytes(cut, flictest::Bytes(whole.begin(), whole.begin() + c.length));
        const ToolRun run = RunFlic({"create", dir.path("cut.flc"), cut});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "ends early")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    // Cut inside the first frame there is nothing to keep.
    const std::string cut = dir.path("cut.gif");
    flictest::WriteFileBytes(cut, flictest::Bytes(whole.begin(), whole.begin() + 40));
    const ToolRun run = RunFlic({"create", dir.path("none.flc"), cut});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "not written")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.flc")));
}

TEST(FlicGif, RefusesOutputsItMustNotWrite) {
    TempDir dir;
    const std::string copy = dir.path("copy.flc");
    std::filesystem::copy_file(SamplePath("pillow_2422.flc"), copy);
    const flictest::Bytes before = flictest::ReadFileBytes(copy);
    std::filesystem::create_directory(dir.path("folder"));
    const struct {
        std::string out;
        const char* says;
    } cases[] = {
        {copy, "is the input file"},
        {dir.path("folder"), "is a directory"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlic({"gif", copy, c.out});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    EXPECT_EQ(flictest::ReadFileBytes(copy), before);
}

}  // namespace
}  // namespace flictools
