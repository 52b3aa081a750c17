// flic gif and create from a GIF: colours, delays and loops as giflib reads them, frames
// composited as browsers show them, and the round trip that keeps every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

std::vector<Bytes> PageRgb(const TempDir& dir, const std::string& file) {
    return ExportedPageRgb(file, dir.path("pages-rgb"));
}

// RGBA pictures without their alpha.
std::vector<Bytes> WithoutAlpha(const std::vector<Bytes>& rgba) {
    std::vector<Bytes> rgb;
    for (const Bytes& p : rgba) {
        Bytes out;
        for (size_t i = 0; i + 3 < p.size(); i += 4) out.insert(out.end(), &p[i], &p[i + 3]);
        rgb.push_back(out);
    }
    return rgb;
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

TEST(FlicGif, RoundTripThroughAGifKeepsEveryPictureAndItsTime) {
    // Every real sample and a file whose palette drifts. Back from the GIF the pages show the
    // same pictures for the same time (a frame longer than the others is repeated), and that
    // file makes the same GIF again, byte for byte.
    TempDir dir;
    std::vector<std::string> cases;
    for (const auto& [name, pages] : ExpectedPages()) cases.push_back(SamplePath(name));
    cases.push_back(MakeDriftingAnimation(dir, 12));
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        const std::string gif = dir.path("round.gif");
        const std::string back = dir.path("back.flc");
        const std::string again = dir.path("again.gif");
        const ToolRun toGif = RunFlic({"gif", file, gif});
        ASSERT_EQ(toGif.status, 0) << toGif.output;
        const ToolRun fromGif = RunFlic({"create", back, gif});
        ASSERT_EQ(fromGif.status, 0) << fromGif.output;
        ASSERT_EQ(RunFlic({"gif", back, again}).status, 0);
        EXPECT_EQ(flictest::ReadFileBytes(again), flictest::ReadFileBytes(gif));
        EXPECT_EQ(Shown(PageRgb(dir, file)), Shown(PageRgb(dir, back)));
    }
}

TEST(FlicGif, WritesTheSameBytesOnAnyNumberOfThreads) {
    // Frames are compressed on several threads against the page before them: the file is the
    // one a single thread writes, whatever the number, with clear pixels (frames disposed of to
    // the background), a page range, and a palette that changes on every page.
    TempDir dir;
    const std::string drifting = MakeDriftingAnimation(dir, 12);
    const struct {
        std::string file;
        std::vector<std::string> extra;
    } cases[] = {
        {SamplePath("pillow_a.fli"), {}},
        {SamplePath("pillow_a.fli"), {"--transparent", "0", "--pages", "40-200"}},
        {SamplePath("maxr_saveload.flc"), {}},
        {SamplePath("pillow_2422.flc"), {"--transparent", "0"}},
        {SamplePath("animpro_ANN2.FLI"), {"--loop", "3"}},
        {SamplePath("pillow_hopper.fli"), {}},
        {drifting, {}},
    };
    for (const auto& c : cases) {
        Bytes single;
        for (const char* jobs : {"1", "2", "8"}) {
            SCOPED_TRACE(c.file + " --jobs " + jobs);
            const std::string gif = dir.path(std::string("jobs-") + jobs + ".gif");
            std::vector<std::string> args = {"gif", c.file, gif, "--jobs", jobs};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const ToolRun run = RunFlic(args);
            ASSERT_EQ(run.status, 0) << run.output;
            const Bytes bytes = flictest::ReadFileBytes(gif);
            ASSERT_FALSE(bytes.empty());
            if (single.empty()) {
                single = bytes;
            } else {
                EXPECT_TRUE(bytes == single) << bytes.size() << " bytes against " << single.size();
            }
        }
    }
}

TEST(FlicGif, FramesHoldOnlyWhatChangedInTheColoursTheyUse) {
    // A file of one palette, one whose palette drifts on every page, a real one of 105
    // colours, and pages of all 256 colours, which leave no entry spare for the transparent
    // index but in the frames that do not draw with every colour.
    TempDir dir;
    std::vector<std::string> full = {"create", dir.path("full.flc")};
    for (int k = 0; k < 3; ++k) {
        Bytes pixels(256), palette(768);
        for (int i = 0; i < 256; ++i) {
            pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            palette[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            palette[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(255 - i);
        }
        std::swap(pixels[static_cast<size_t>(17 * k)], pixels[static_cast<size_t>(17 * k + 40)]);
        full.push_back(dir.path("full-" + std::to_string(k) + ".png"));
        WritePalettisedPngFile(full.back(), 16, 16, pixels, palette, 256);
    }
    ASSERT_EQ(RunFlic(full).status, 0);
    // Pages of their own palettes: the second shows the first's colours through other indices
    // and entries (a repeat), the third changes a colour through the palette alone, the fourth
    // moves pixels and changes the palette back.
    std::vector<std::string> own = {"create", dir.path("own.flc"), "--palette", "per-frame"};
    {
        const Bytes colours = {200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90};
        Bytes pixels(64);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 3 % 4);
        Bytes palette(768, 0);
        std::copy(colours.begin(), colours.end(), palette.begin());
        // The same colours with the entries in the other order.
        Bytes turned(768, 0), turnedPixels(pixels.size());
        for (size_t e = 0; e < 4; ++e) {
            std::copy_n(colours.begin() + 3 * static_cast<long>(e), 3,
                        turned.begin() + 3 * static_cast<long>(3 - e));
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            turnedPixels[i] = static_cast<uint8_t>(3 - pixels[i]);
        }
        Bytes recoloured = turned;
        recoloured[0] = 255;  // entry 0 (the grey of the first page) becomes another colour
        Bytes moved = pixels;
        std::rotate(moved.begin(), moved.begin() + 9, moved.end());
        const std::pair<const Bytes*, const Bytes*> pages[] = {{&pixels, &palette},
                                                               {&turnedPixels, &turned},
                                                               {&turnedPixels, &recoloured},
                                                               {&moved, &palette}};
        for (size_t k = 0; k < std::size(pages); ++k) {
            own.push_back(dir.path("own-" + std::to_string(k) + ".png"));
            WritePalettisedPngFile(own.back(), 8, 8, *pages[k].first, *pages[k].second, 4);
        }
    }
    ASSERT_EQ(RunFlic(own).status, 0);
    const std::string cases[] = {SamplePath("pillow_2422.flc"), MakeDriftingAnimation(dir, 6),
                                 SamplePath("maxr_saveload.flc"), full[1], own[1]};
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        const std::string gif = dir.path("out.gif");
        ASSERT_EQ(RunFlic({"gif", file, gif}).status, 0);
        const GifContents contents = ReadGifFile(gif);
        ASSERT_TRUE(contents.ok);
        const std::vector<Bytes> pages = Shown(PageRgb(dir, file));
        ASSERT_EQ(contents.frames.size(), pages.size());

        // Each frame drawn over the ones before shows its page.
        const std::vector<Bytes> shown = ComposeGifFrames(contents);
        const std::vector<Bytes> rgb = WithoutAlpha(shown);
        std::set<std::array<uint8_t, 3>> used;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(rgb[i], pages[i]) << "frame " << i + 1;
            for (size_t p = 3; p < shown[i].size(); p += 4) {
                EXPECT_EQ(shown[i][p], 255) << "frame " << i + 1 << " has a hole";
            }
            for (size_t p = 0; p < pages[i].size(); p += 3) {
                used.insert({pages[i][p], pages[i][p + 1], pages[i][p + 2]});
            }
        }
        EXPECT_EQ(contents.frames[0].width * contents.frames[0].height,
                  contents.width * contents.height);
        // The tables are as small as the colours allow; a frame has its own only when the
        // global one lacks a colour it draws.
        auto colours = [](const Bytes& table) {
            std::set<std::array<uint8_t, 3>> set;
            for (size_t p = 0; p + 2 < table.size(); p += 3) {
                set.insert({table[p], table[p + 1], table[p + 2]});
            }
            return set;
        };
        const auto global = colours(contents.globalRgb);
        if (used.size() <= 256) {
            EXPECT_LT(contents.globalRgb.size() / 3, 2 * std::max<size_t>(used.size(), 2));
        }
        for (size_t i = 0; i < contents.frames.size(); ++i) {
            const GifContents::Frame& f = contents.frames[i];
            EXPECT_EQ(f.disposal, 1) << "frame " << i + 1;
            if (f.localRgb.empty()) continue;
            const Bytes& page = pages[i];
            bool missing = false;
            for (int y = 0; y < f.height && !missing; ++y) {
                for (int x = 0; x < f.width && !missing; ++x) {
                    const size_t at =
                        3 * (static_cast<size_t>(f.top + y) * contents.width + f.left + x);
                    missing = global.count({page[at], page[at + 1], page[at + 2]}) == 0;
                }
            }
            EXPECT_TRUE(missing) << "frame " << i + 1 << " needs no local table";
        }
    }
}

TEST(FlicGif, EveryReaderShowsThePagesOfEverySampleForTheirTime) {
    // ffmpeg and Pillow decode the GIF of every real sample to its pages' RGB, frame by frame,
    // and the delays add up to the file's own running time, rounded down to a hundredth.
    TempDir dir;
    std::vector<std::string> files;
    for (const auto& [name, pages] : ExpectedPages()) files.push_back(SamplePath(name));
    files.push_back(MakeDriftingAnimation(dir, 8));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string gif = dir.path("sample.gif");
        const ToolRun run = RunFlic({"gif", file, gif});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<Bytes> pages = PageRgb(dir, file);
        const std::vector<std::string> expected = Shown(FrameMd5s(pages));
        EXPECT_EQ(FfmpegFrameMd5s(gif, "rgb24"), expected) << "ffmpeg";
        EXPECT_EQ(PillowFrameMd5s(gif, "RGB"), expected) << "Pillow";

        const flictest::Bytes bytes = flictest::ReadFileBytes(file);
        const uint64_t speed =
            bytes[16] | bytes[17] << 8 | bytes[18] << 16 | static_cast<uint64_t>(bytes[19]) << 24;
        const bool fli = bytes[4] == 0x11 && bytes[5] == 0xAF;
        // pages x speed ms, or pages x speed / 70 s, in hundredths, rounded down.
        const uint64_t total = fli ? pages.size() * speed * 100 / 70 : pages.size() * speed / 10;
        const GifContents contents = ReadGifFile(gif);
        uint64_t delays = 0;
        for (const auto& f : contents.frames) delays += static_cast<uint64_t>(f.delay);
        EXPECT_EQ(delays, std::max<uint64_t>(total, 2 * contents.frames.size()));
    }
}

TEST(FlicGif, DelaysKeepTheRunningTimeAndTheAnimationLoops) {
    // The delay rule's table, as the tool gives it: `info` the milliseconds, and `gif` frames
    // that end at the file's running time in hundredths (rounded down), so the delays alternate
    // where a page's time is not a whole hundredth; never under 2.
    TempDir dir;
    const flictest::Bytes flc = flictest::ReadFileBytes(MakeDriftingAnimation(dir, 5));
    const flictest::Bytes fli = flictest::ReadFileBytes(SamplePath("animpro_ANN2.FLI"));
    ASSERT_FALSE(flictest::DelayRuleRows().empty());
    for (const flictest::DelayRuleRow& row : flictest::DelayRuleRows()) {
        const bool isFli = row.type == FLIC_TYPE_FLI;
        SCOPED_TRACE((isFli ? "FLI speed " : "FLC speed ") + std::to_string(row.speed));
        const std::string file = dir.path("speed.flc");
        flictest::WriteFileBytes(file, flictest::WithSpeed(isFli ? fli : flc, row.speed));
        const ToolRun info = RunFlic({"info", "--json", file});
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_TRUE(
            Contains(info.output, "\"delay_ms\": " + std::to_string(row.milliseconds) + ","))
            << info.output;
        const std::string gif = dir.path("delay.gif");
        const ToolRun run = RunFlic({"gif", file, gif, "--pages", "1-5"});
        ASSERT_EQ(run.status, 0) << run.output;
        const GifContents contents = ReadGifFile(gif);
        ASSERT_TRUE(contents.ok);
        std::vector<int> delays;
        for (const auto& frame : contents.frames) delays.push_back(frame.delay);
        EXPECT_EQ(delays, row.gifHundredths);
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
    // One page a frame: three frames of 200 ms, one of 500 ms; the most common wins, and a
    // note says so.
    const ToolRun run = RunFlic({"create", flc, gif, "--timing", "first"});
    ASSERT_EQ(run.status, 0) << run.output;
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
    ASSERT_EQ(RunFlic({"create", flc, gif, "--background", "FFFFFF", "--timing", "first"}).status,
              0);
    const std::string white = dir.path("white");
    ASSERT_EQ(RunFlic({"export", flc, white, "--pages", "3"}).status, 0);
    const PalettisedPng png = ReadPalettisedPng(white + "/page-0003.png");
    ASSERT_TRUE(png.ok);
    const uint8_t* c = &png.paletteRgb[3 * png.pixels[1]];
    EXPECT_EQ((Rgb{c[0], c[1], c[2]}), W);
}

// A 4 x 2 GIF of frames that each differ from the one before, with the given delays.
std::string WriteTimedGif(const TempDir& dir, const std::vector<int>& hundredths) {
    const Bytes global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::vector<GifFixtureFrame> frames;
    for (size_t i = 0; i < hundredths.size(); ++i) {
        GifFixtureFrame f;
        f.width = 4;
        f.height = 2;
        f.pixels.assign(8, static_cast<uint8_t>(i % 4));
        f.pixels[i % 8] = static_cast<uint8_t>((i + 1) % 4);
        f.delay = hundredths[i];
        frames.push_back(f);
    }
    const std::string gif = dir.path("timed.gif");
    WriteGifFile(gif, 4, 2, global, frames);
    return gif;
}

TEST(FlicGif, FramesOfTheirOwnDelaysKeepThemThroughAFlicFile) {
    // Each frame is shown for its delay in pages of the greatest step that divides them all;
    // back to a GIF the repeated pages fold into their frame again. Delays of 0 and 1 play as
    // 10 hundredths, as in browsers.
    TempDir dir;
    const struct {
        std::vector<int> delays;
        uint32_t speed;
        size_t pages;
        std::vector<int> back;
    } cases[] = {
        {{10, 5, 5, 20, 10, 30}, 50, 16, {10, 5, 5, 20, 10, 30}},
        {{7, 14, 21}, 70, 6, {7, 14, 21}},
        {{0, 1, 30, 10}, 100, 6, {10, 10, 30, 10}},
        // 4100 s in steps of 10 ms would be more than 4000 pages: 11 ms is the first step that
        // fits, each frame starting on the page nearest its time. Back in a GIF the second
        // frame's pages end at 99 ms, which is 9 hundredths rounded down.
        {{3, 7, 4100}, 11, 3736, {3, 6, 4100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.delays));
        const std::string gif = WriteTimedGif(dir, c.delays);
        const std::string flc = dir.path("timed.flc");
        const ToolRun run = RunFlic({"create", flc, gif});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "each is shown for its time")) << run.output;
        const ToolRun info = RunFlic({"info", flc, "--json"});
        EXPECT_TRUE(Contains(info.output, "\"delay_ms\": " + std::to_string(c.speed)))
            << info.output;
        EXPECT_TRUE(Contains(info.output, "\"pages\": " + std::to_string(c.pages))) << info.output;
        const std::string back = dir.path("back.gif");
        ASSERT_EQ(RunFlic({"gif", flc, back}).status, 0);
        const GifContents contents = ReadGifFile(back);
        std::vector<int> delays;
        for (const auto& f : contents.frames) delays.push_back(f.delay);
        EXPECT_EQ(delays, c.back);
    }

    // --timing first keeps one page a frame at the most common delay, as does a GIF of one
    // delay.
    const std::string gif = WriteTimedGif(dir, {10, 5, 5, 20, 10, 30});
    const std::string flc = dir.path("first.flc");
    const ToolRun run = RunFlic({"create", flc, gif, "--timing", "first"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "a FLIC file has one: 50 ms")) << run.output;
    EXPECT_TRUE(Contains(RunFlic({"info", flc, "--json"}).output, "\"pages\": 6"));
    const ToolRun same = RunFlic({"create", flc, WriteTimedGif(dir, {4, 4, 4})});
    ASSERT_EQ(same.status, 0) << same.output;
    EXPECT_FALSE(Contains(same.output, "delays")) << same.output;
    EXPECT_TRUE(Contains(RunFlic({"info", flc, "--json"}).output, "\"pages\": 3"));
    const ToolRun wrong = RunFlic({"create", flc, gif, "--timing", "last"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(Contains(wrong.output, "--timing")) << wrong.output;
}

// The hundredths flic gif gives frames of `pages` pages each (1 for a page a frame) of a file of
// `perSecond` / `count` s pages: each frame ends at the running time rounded down to its
// hundredth, as the delay rule rounds.
std::vector<int> RoundedDelays(const std::vector<int>& pages, int count, int perSecond) {
    std::vector<int> hundredths;
    int64_t shown = 0;
    int64_t before = 0;
    for (const int n : pages) {
        shown += n;
        const int64_t end = 100 * shown * count / perSecond;
        hundredths.push_back(static_cast<int>(end - before));
        before = end;
    }
    return hundredths;
}

TEST(FlicGif, DelaysThatAreOneFlicRateRoundedComeBackAsThatRate) {
    // Frames whose delays differ only as a FLIC file's pages rounded to hundredths give one
    // page a page of that file, at its delay; frames that hold several pages (pages that
    // repeated the one before) are repeated again. Delays that really differ keep their
    // exact step (the case of 100, 50, 50, 200 ms above), and so do frames of a rate an FLC
    // file's whole milliseconds cannot give back exactly (5/70 s), where an FLI file can.
    TempDir dir;
    const std::vector<int> ones(27, 1);
    const std::vector<int> someRepeated = {1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 1, 2, 1};
    const struct {
        const char* name;
        std::vector<int> delays;
        const char* out;
        const char* delay;  // as info --json gives it
        size_t pages;
    } cases[] = {
        {"171 ms", RoundedDelays(ones, 171, 1000), "rate.flc", "\"delay_ms\": 171", 27},
        {"44 ms", RoundedDelays(std::vector<int>(40, 1), 44, 1000), "rate.flc", "\"delay_ms\": 44",
         40},
        {"171 ms, some pages repeated", RoundedDelays(someRepeated, 171, 1000), "rate.flc",
         "\"delay_ms\": 171", 17},
        {"5/70 s into FLI", RoundedDelays(std::vector<int>(100, 1), 5, 70), "rate.fli",
         "\"delay_70ths\": 5", 100},
        {"6/70 s, some pages repeated", RoundedDelays(someRepeated, 6, 70), "rate.fli",
         "\"delay_70ths\": 6", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gif = WriteTimedGif(dir, c.delays);
        const std::string flic = dir.path(c.out);
        const ToolRun run = RunFlic({"create", flic, gif});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "rounded to hundredths")) << run.output;
        const ToolRun info = RunFlic({"info", flic, "--json"});
        EXPECT_TRUE(Contains(info.output, c.delay)) << info.output;
        EXPECT_TRUE(Contains(info.output, "\"pages\": " + std::to_string(c.pages))) << info.output;
    }
}

// A FLIC file's GIF made back into a FLIC file has the pages and the delay of the original, and
// its GIF is the GIF again.
TEST(FlicGif, EverySampleComesBackFromItsGifWithItsPagesAndDelay) {
    TempDir dir;
    for (const auto& [name, expected] : ExpectedPages()) {
        SCOPED_TRACE(name);
        const std::string original = SamplePath(name);
        const ToolRun info = RunFlic({"info", original, "--json"});
        const bool fli = Contains(info.output, "\"format\": \"FLI\"");
        const std::string gif = dir.path("first.gif");
        ASSERT_EQ(RunFlic({"gif", original, gif, "--force-format"}).status, 0);
        const std::string back = dir.path(fli ? "back.fli" : "back.flc");
        ASSERT_EQ(RunFlic({"create", back, gif, "-q"}).status, 0);
        const ToolRun backInfo = RunFlic({"info", back, "--json"});
        std::vector<std::string> fields = {"\"pages\"", "\"delay_ms\""};
        if (fli) fields.push_back("\"delay_70ths\"");
        for (const std::string& field : fields) {
            const size_t at = info.output.find(field);
            ASSERT_NE(at, std::string::npos) << info.output;
            const std::string line = info.output.substr(at, info.output.find(',', at) - at);
            EXPECT_TRUE(Contains(backInfo.output, line)) << line << " in " << backInfo.output;
        }
        const std::string again = dir.path("again.gif");
        ASSERT_EQ(RunFlic({"gif", back, again}).status, 0);
        std::vector<int> delays, delaysAgain;
        for (const auto& f : ReadGifFile(gif).frames) delays.push_back(f.delay);
        for (const auto& f : ReadGifFile(again).frames) delaysAgain.push_back(f.delay);
        EXPECT_EQ(delaysAgain, delays);
        // leather_example.flc carries 8-bit colours in an FLI file, which create gives the six
        // bits of COLOR_64: only its colours differ.
        if (name != "leather_example.flc") {
            EXPECT_EQ(flictest::ReadFileBytes(again), flictest::ReadFileBytes(gif));
        }
    }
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
