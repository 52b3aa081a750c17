// Frame delays: the default of new files, --speed and --fps, the values players refuse, and
// flic speed on existing files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// Bytes 16 to 19 of the header hold the delay, lowest byte first, so 60 AE 0A 00 reads as 700000.
// The file must have at least 20 bytes, as no length is checked here. The top byte is cast before
// its shift because a plain int would overflow into the sign bit from 0x80 up.
uint32_t HeaderSpeed(const std::string& file) {
    const flictest::Bytes bytes = flictest::ReadFileBytes(file);
    return bytes[16] | bytes[17] << 8 | bytes[18] << 16 | static_cast<uint32_t>(bytes[19]) << 24;
}

// Eight pixels of index 1 over a palette of black and (9, 9, 9), the smallest input create needs.
// The file lies in `dir`, so the returned path is good only while that TempDir lives.
std::string WriteImage(const TempDir& dir) {
    const std::string path = dir.path("p.png");
    WritePalettisedPngFile(path, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    return path;
}

TEST(FlicDelays, CreateWritesTheDelayAskedForOrSeventyMilliseconds) {
    TempDir dir;
    const std::string image = WriteImage(dir);
    const std::string flc = dir.path("a.flc");
    const struct {
        std::vector<std::string> options;
        // The delay expected in milliseconds: 1000 / fps with the fraction dropped, so 25 gives 40
        // and 3 gives 333 from 333.33. With no option it is 70.
        uint32_t speed;
    } cases[] = {
        {{}, 70},
        {{"--speed", "1"}, 1},
        {{"--speed", "2000"}, 2000},
        {{"--fps", "25"}, 40},
        {{"--fps", "3"}, 333},
        {{"--fps", "1000"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"create", flc, image};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Each case writes over the same a.flc. Neighbouring cases expect different delays, so a
        // file left from the case before would fail the check.
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(HeaderSpeed(flc), c.speed) << run.output;
    }
}

TEST(FlicDelays, ValuesPlayersRefuseAreRefusedWithTheReason) {
    TempDir dir;
    const std::string image = WriteImage(dir);
    const std::string flc = dir.path("a.flc");
    ASSERT_EQ(RunFlic({"create", flc, image}).status, 0);
    const flictest::Bytes before = flictest::ReadFileBytes(flc);
    const struct {
        std::vector<std::string> args;
        // Part of the message that must appear; it ties the refusal to its own reason, not just to
        // a failing status.
        const char* says;
    } cases[] = {
        {{"create", dir.path("b.flc"), image, "--speed", "0"}, "leaves the speed to the player"},
        {{"create", dir.path("b.flc"), image, "--speed", "2001"},
         "players refuse delays over 2000"},
        {{"create", dir.path("b.flc"), image, "--fps", "0"}, "--fps"},
        {{"create", dir.path("b.flc"), image, "--speed", "50", "--fps", "20"}, "not both"},
        {{"speed", flc, "0"}, "leaves the speed to the player"},
        {{"speed", flc, "70000"}, "players refuse delays over 2000"},
        {{"speed", flc, "--fps", "5000"}, "--fps"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    // Compared once after the loop: none of the refused speed commands may have touched the file,
    // not even in part.
    EXPECT_EQ(flictest::ReadFileBytes(flc), before);
    // A refused create must stop before it makes its output, so b.flc never appears in any case.
    EXPECT_FALSE(std::filesystem::exists(dir.path("b.flc")));
}

TEST(FlicDelays, SpeedChangesOnlyTheDelayOfAnExistingFile) {
    TempDir dir;
    const struct {
        const char* sample;
        std::vector<std::string> args;
        uint32_t stored;  // milliseconds in FLC, 1/70 s in FLI
    } cases[] = {
        {"pillow_2422.flc", {"125"}, 125},
        {"pillow_2422.flc", {"--fps", "10"}, 100},
        {"animpro_ANN2.FLI", {"100"}, 7},
        {"animpro_ANN2.FLI", {"1"}, 1},
    };
    for (const auto& c : cases) {
        const std::string file = dir.path(c.sample);
        // Samples appear in more than one case under the same name, so the copy has to replace the
        // one already changed.
        std::filesystem::copy_file(SamplePath(c.sample), file,
                                   std::filesystem::copy_options::overwrite_existing);
        const flictest::Bytes before = flictest::ReadFileBytes(file);
        std::vector<std::string> args = {"speed", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        flictest::Bytes after = flictest::ReadFileBytes(file);
        EXPECT_EQ(HeaderSpeed(file), c.stored) << c.sample;
        // Stops here on a changed length, since the loop below indexes both buffers alike.
        ASSERT_EQ(after.size(), before.size());
        // Puts the old delay back into the copy in memory, so that the comparison covers every
        // other byte of the file.
        for (int b = 16; b < 20; ++b) after[b] = before[b];
        EXPECT_EQ(after, before) << "bytes other than the delay changed";
    }
}

// A GIF frame holds at most 65535 hundredths: a page longer than that is cut to it, and the tool
// says so with both running times.
TEST(FlicDelays, AGifFrameLongerThanAGifHoldsIsNoted) {
    TempDir dir;
    const std::string image = WriteImage(dir);
    const std::string flc = dir.path("a.flc");
    // The same image twice gives two pages that look alike, which the GIF shows as one frame.
    ASSERT_EQ(RunFlic({"create", flc, image, image}).status, 0);
    flictest::Bytes bytes = flictest::ReadFileBytes(flc);
    const uint32_t speed = 700000;  // ms: 700 s a page
    // Written straight into the header, lowest byte first, because the tool itself refuses delays
    // over 2000.
    for (int k = 0; k < 4; ++k) bytes[16 + k] = static_cast<uint8_t>(speed >> (8 * k));
    flictest::WriteFileBytes(flc, bytes);
    const ToolRun run = RunFlic({"gif", flc, dir.path("a.gif")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "note: 1 frame of " + dir.path("a.gif") +
                                         " show for 655.35 s, the longest a GIF frame holds"))
        << run.output;
    // Two pages of 700 s make 1400 s, or 140000 hundredths; the single frame keeps 65535 of them,
    // 655.35 s.
    EXPECT_TRUE(Contains(run.output, "(655.35 s in all where the file takes 1400.00 s)"))
        << run.output;
    // Within the limit nothing is noted.
    EXPECT_FALSE(Contains(RunFlic({"gif", SamplePath("pillow_2422.flc"), dir.path("b.gif")}).output,
                          "note:"));
}

}  // namespace
}  // namespace flictools
