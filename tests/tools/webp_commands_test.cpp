// flic webp: every page back exactly from a lossless file, for its own time in milliseconds;
// loops, lossy frames, page ranges and the outputs it refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

struct Timing {
    uint64_t speed;
    bool fli;
};

Timing FileTiming(const std::string& file) {
    const flictest::Bytes bytes = flictest::ReadFileBytes(file);
    return Timing{
        bytes[16] | bytes[17] << 8 | bytes[18] << 16 | static_cast<uint64_t>(bytes[19]) << 24,
        bytes[4] == 0x11 && bytes[5] == 0xAF};
}

// The running time after `pages` pages in milliseconds, halves up.
uint64_t RunningMs(const Timing& t, uint64_t pages) {
    return t.fli ? (pages * t.speed * 2000 + 70) / 140 : pages * t.speed;
}

TEST(FlicWebp, EveryPageComesBackExactlyForItsTime) {
    // Pillow decodes the lossless WebP of every real sample to its pages' RGB; a page that
    // repeats the one before lengthens that frame. Each frame lasts from its page's running
    // time to the next's, so 1/70 s pages alternate 14 and 15 ms and the total is exact.
    TempDir dir;
    for (const auto& [name, expectedPages] : ExpectedPages()) {
        const std::string file = SamplePath(name);
        SCOPED_TRACE(file);
        const std::string webp = dir.path("out.webp");
        const ToolRun run = RunFlic({"webp", file, webp});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<Bytes> pages = ExportedPageRgb(file, dir.path("pages"));
        ASSERT_EQ(pages.size(), expectedPages.size());
        EXPECT_EQ(PillowFrameMd5s(webp, "RGB"), Shown(FrameMd5s(pages)));

        const Timing timing = FileTiming(file);
        std::vector<int> durations;
        for (size_t i = 0; i < pages.size(); ++i) {
            const int ms = static_cast<int>(RunningMs(timing, i + 1) - RunningMs(timing, i));
            if (i > 0 && pages[i] == pages[i - 1]) {
                durations.back() += ms;
            } else {
                durations.push_back(ms);
            }
        }
        // One page is a still picture, which has no delay.
        if (pages.size() == 1) durations = {0};
        EXPECT_EQ(PillowFrameDurations(webp), durations);
        // The summary counts the frames the file holds, and says why there are fewer.
        const size_t frames = durations.size();
        EXPECT_TRUE(Contains(
            run.output, ": wrote " + std::to_string(frames) + (frames == 1 ? " frame" : " frames")))
            << run.output;
        // Built piece by piece, which g++ 12 at -O3 does not take for an overlapping copy.
        std::string folded = "(";
        folded += std::to_string(pages.size());
        folded += " pages; repeated";
        EXPECT_EQ(Contains(run.output, folded), frames < pages.size()) << run.output;
        // ffmpeg decodes WebP stills (not yet animations in the version Debian ships).
        if (pages.size() == 1) {
            EXPECT_EQ(FfmpegFrameMd5s(webp, "rgb24"), FrameMd5s(pages));
        }
    }
}

TEST(FlicWebp, LoopsPageRangesAndLossyFrames) {
    TempDir dir;
    const std::string file = SamplePath("pillow_2422.flc");
    const std::string webp = dir.path("out.webp");
    const struct {
        std::vector<std::string> options;
        size_t frames;
        int loop;
    } cases[] = {
        {{}, 25, 0},
        {{"--loop", "3"}, 25, 3},
        {{"--pages", "2-4"}, 3, 0},
        {{"--lossy", "60"}, 25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = {"webp", file, webp};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(PillowFrameMd5s(webp, "RGB").size(), c.frames);
        const ToolRun loop = RunShellStdout(
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
            "print(Image.open(sys.argv[1]).info.get(\"loop\"))' '" +
            webp + "'");
        EXPECT_EQ(loop.output, std::to_string(c.loop) + "\n");
    }
    // Lossy frames are near the pages, not equal to them, and say so.
    const ToolRun lossy = RunFlic({"webp", file, webp, "--lossy", "60"});
    EXPECT_TRUE(Contains(lossy.output, "lossy at quality 60")) << lossy.output;
    EXPECT_NE(PillowFrameMd5s(webp, "RGB"),
              Shown(FrameMd5s(ExportedPageRgb(file, dir.path("pages")))));
}

TEST(FlicWebp, WritesTheSameBytesOnAnyNumberOfThreads) {
    // Pictures are made on several threads and given to the encoder in order: the file is the
    // one a single thread writes, lossless or lossy, with clear pixels and a page range.
    TempDir dir;
    const struct {
        const char* file;
        std::vector<std::string> extra;
    } cases[] = {
        {"pillow_a.fli", {}},
        {"pillow_a.fli", {"--pages", "40-120", "--lossy", "50", "--transparent", "0"}},
        {"maxr_saveload.flc", {}},
        {"pillow_2422.flc", {"--transparent", "0"}},
        {"pillow_hopper.fli", {}},
    };
    for (const auto& c : cases) {
        flictest::Bytes single;
        for (const char* jobs : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string(c.file) + " --jobs " + jobs);
            const std::string webp = dir.path(std::string("jobs-") + jobs + ".webp");
            std::vector<std::string> args = {"webp", SamplePath(c.file), webp, "--jobs", jobs};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const ToolRun run = RunFlic(args);
            ASSERT_EQ(run.status, 0) << run.output;
            const flictest::Bytes bytes = flictest::ReadFileBytes(webp);
            ASSERT_FALSE(bytes.empty());
            if (single.empty()) {
                single = bytes;
            } else {
                EXPECT_TRUE(bytes == single) << bytes.size() << " bytes against " << single.size();
            }
        }
    }
}

TEST(FlicWebp, RefusesWrongOptionsAndOutputsItMustNotWrite) {
    TempDir dir;
    const std::string copy = dir.path("copy.flc");
    std::filesystem::copy_file(SamplePath("pillow_2422.flc"), copy);
    const flictest::Bytes before = flictest::ReadFileBytes(copy);
    std::filesystem::create_directory(dir.path("folder"));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"webp", copy, copy}, 1, "is the input file"},
        {{"webp", copy, dir.path("folder")}, 1, "is a directory"},
        {{"webp", copy, dir.path("a.webp"), "--lossy", "101"}, 2, "--lossy wants a quality"},
        {{"webp", copy, dir.path("a.webp"), "--loop", "-1"}, 2, "--loop wants"},
        {{"webp", copy, dir.path("a.webp"), "--transparent", "256"}, 2, "--transparent wants"},
        {{"webp", copy}, 2, "expected FILE and OUT.webp"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    EXPECT_EQ(flictest::ReadFileBytes(copy), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.webp")));
}

}  // namespace
}  // namespace flictools
