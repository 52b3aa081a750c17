// The commands that show an animation whole: the contact sheet, info's facts for people and for
// scripts, convert into FLC, and progress only on a terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// Two 8 x 4 one-colour pages, red then blue.
std::string MakeRedBlue(const TempDir& dir) {
    const std::string red = dir.path("red.png");
    const std::string blue = dir.path("blue.png");
    // Both files fill their 8 x 4 = 32 pixels with index 1, so only palette entry 1, bytes 3 to 5,
    // tells red from blue.
    WritePalettisedPngFile(red, 8, 4, Bytes(32, 1), Bytes{0, 0, 0, 255, 0, 0}, 2);
    WritePalettisedPngFile(blue, 8, 4, Bytes(32, 1), Bytes{0, 0, 0, 0, 0, 255}, 2);
    const std::string flc = dir.path("rb.flc");
    // Red is given twice to make three pages: the sheet test needs a half-empty second row, and
    // the info test needs 3 pages at 250 ms. EXPECT rather than ASSERT, because gtest's ASSERT
    // macros return without a value and this function returns a string.
    EXPECT_EQ(RunFlic({"create", flc, red, blue, red, "--speed", "250"}).status, 0);
    return flc;
}

TEST(FlicSheet, PagesAreThumbnailsInOrderWithTheirNumbersBelow) {
    TempDir dir;
    const std::string flc = MakeRedBlue(dir);
    const std::string sheet = dir.path("sheet.png");
    const ToolRun run = RunFlic({"sheet", flc, sheet, "--columns", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    const RgbPng png = ReadRgbPng(sheet);
    ASSERT_TRUE(png.ok);
    // Cells of 8 + 4 wide and 4 + 14 + 4 high inside a 4-pixel border: 2 columns, 2 rows.
    EXPECT_EQ(png.width, 4u + 2 * 12);
    // Three pages in 2 columns take 2 rows. The border is added once, since a cell already
    // includes its own 4-pixel gap: 4 + 2 x 12 = 28 wide, 4 + 2 x 22 = 48 high.
    EXPECT_EQ(png.height, 4u + 2 * 22);
    // Reads one pixel without a bounds check, so x and y must lie inside the sheet. With a width
    // of 28, at(7, 6) starts at byte 3 x (6 x 28 + 7) = 525.
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &png.rgb[3 * (static_cast<size_t>(y) * png.width + x)];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    const std::array<uint8_t, 3> red{255, 0, 0}, blue{0, 0, 255};
    EXPECT_EQ(at(4 + 3, 4 + 2), red);        // page 1, top left
    EXPECT_EQ(at(4 + 12 + 3, 4 + 2), blue);  // page 2, top right
    EXPECT_EQ(at(4 + 3, 4 + 22 + 2), red);   // page 3, second row
    // Each label has light pixels below its thumbnail, and the empty fourth cell has none.
    auto lightBelow = [&](uint32_t left, uint32_t top) {
        // Counts the pixels whose red is above 200 in the 14 label rows. Counting starts at top +
        // 4, past the thumbnail, or a red page would itself count as light. For the cell at (16,
        // 26) that is rows 30 to 43 and columns 16 to 27, the last column of the sheet.
        int light = 0;
        for (uint32_t y = top + 4; y < top + 18; ++y) {
            for (uint32_t x = left; x < left + 12 && x < png.width; ++x) light += at(x, y)[0] > 200;
        }
        return light;
    };
    EXPECT_GT(lightBelow(4, 4), 0);
    EXPECT_GT(lightBelow(16, 4), 0);
    EXPECT_GT(lightBelow(4, 26), 0);
    EXPECT_EQ(lightBelow(16, 26), 0);
    // Page numbers differ: the digits of 1 and 2 light different pixels.
    EXPECT_NE(lightBelow(4, 4), lightBelow(16, 4));
}

TEST(FlicSheet, IsTheSameSheetWhateverTheThreadsThatDrawIt) {
    TempDir dir;
    std::vector<Bytes> sheets;
    for (const char* jobs : {"1", "2", "9"}) {
        SCOPED_TRACE(jobs);
        const std::string sheet = dir.path(std::string("sheet-") + jobs + ".png");
        const ToolRun run = RunFlic({"sheet", SamplePath("pillow_a.fli"), sheet, "--width", "40",
                                     "--columns", "20", "--jobs", jobs});
        ASSERT_EQ(run.status, 0) << run.output;
        // The files are compared as bytes, so the PNG encoding has to agree as well as the pixels.
        sheets.push_back(flictest::ReadFileBytes(sheet));
    }
    // The ASSERT in the loop leaves the test on a failed run, so three sheets are present here.
    // The one drawn with a single job is the reference.
    EXPECT_EQ(sheets[1], sheets[0]);
    EXPECT_EQ(sheets[2], sheets[0]);
}

TEST(FlicSheet, ThumbnailsOfLargePagesAverageWhatTheyCover) {
    TempDir dir;
    const std::string sheet = dir.path("sheet.png");
    const ToolRun run =
        RunFlic({"sheet", SamplePath("pillow_2422.flc"), sheet, "--width", "80", "--pages", "2-7"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "sheet of 6 pages")) << run.output;
    const RgbPng png = ReadRgbPng(sheet);
    ASSERT_TRUE(png.ok);
    // The range 2-7 includes both ends, 6 pages, and without --columns they are expected in one
    // row: 4 + 6 x 84 = 508 pixels.
    EXPECT_EQ(png.width, 4u + 6 * 84);
    EXPECT_EQ(png.height, 4u + 50 + 14 + 4);  // 320 x 200 at 80 wide is 80 x 50

    // Columns of black and white, halved: every thumbnail pixel is the grey between them.
    Bytes stripes(16 * 4);
    // The width of 16 is even, so i % 2 gives each row the same pattern and the stripes stand
    // upright. An odd width would shift alternate rows into a chequerboard.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2;
    const std::string image = dir.path("stripes.png");
    WritePalettisedPngFile(image, 16, 4, stripes, Bytes{0, 0, 0, 255, 255, 255}, 2);
    const std::string flc = dir.path("stripes.flc");
    ASSERT_EQ(RunFlic({"create", flc, image}).status, 0);
    ASSERT_EQ(RunFlic({"sheet", flc, sheet, "--width", "8"}).status, 0);
    const RgbPng half = ReadRgbPng(sheet);
    ASSERT_TRUE(half.ok);
    for (uint32_t y = 4; y < 6; ++y) {
        for (uint32_t x = 4; x < 12; ++x) {
            // A 16 x 4 page at 8 wide is 8 x 2, hence the loop bounds. Each thumbnail pixel covers
            // two black and two white pixels: 510 / 4 = 127.5, which must round up to 128.
            EXPECT_EQ(half.rgb[3 * (y * half.width + x)], 128) << x << "," << y;
        }
    }
}

TEST(FlicInfo, FactsForPeopleAndForScripts) {
    TempDir dir;
    const std::string flc = MakeRedBlue(dir);
    const auto size = std::filesystem::file_size(flc);
    const ToolRun human = RunFlic({"info", flc});
    ASSERT_EQ(human.status, 0) << human.output;
    // Each line is looked for on its own, column spacing included, but not the order of the lines.
    // 1000 / 250 gives 4.00 frames a second, and 3 x 250 ms gives 0.750 s.
    for (const std::string& line :
         {std::string("format       FLC animation"), std::string("pages        3"),
          std::string("delay        250 ms (4.00 frames a second)"),
          std::string("duration     0.750 s"),
          std::string("file size    ") + std::to_string(size) + " bytes",
          std::string("stamp        no")}) {
        EXPECT_TRUE(Contains(human.output, line)) << line << "\n" << human.output;
    }
    const ToolRun json = RunFlic({"info", "--json", flc});
    ASSERT_EQ(json.status, 0) << json.output;
    for (const std::string& field :
         {std::string("\"format\": \"FLC\""), std::string("\"width\": 8"),
          std::string("\"height\": 4"), std::string("\"pages\": 3"),
          std::string("\"delay_ms\": 250"), std::string("\"fps\": 4"),
          std::string("\"duration_s\": 0.750"),
          std::string("\"file_size\": ") + std::to_string(size), std::string("\"stamp\": false")}) {
        EXPECT_TRUE(Contains(json.output, field)) << field << "\n" << json.output;
    }
    // The word may not occur anywhere in the output, which includes the file's name, so the
    // fixture's name must not contain it either.
    EXPECT_FALSE(Contains(json.output, "record")) << "no record table in JSON";
    const ToolRun fli = RunFlic({"info", "--json", SamplePath("animpro_ANN2.FLI")});
    EXPECT_TRUE(Contains(fli.output, "\"format\": \"FLI\"")) << fli.output;
    // A file name that needs escaping stays valid JSON.
    const std::string odd = dir.path("a \"quoted\\\" name.flc");
    std::filesystem::copy_file(flc, odd);
    const ToolRun quoted = RunFlic({"info", "--json", odd});
    // The name on disk has a backslash right before its second quote. Both need escaping: with
    // only the quotes escaped, that backslash would pair with the added one and the string would
    // end early.
    EXPECT_TRUE(Contains(quoted.output, "a \\\"quoted\\\\\\\" name.flc")) << quoted.output;
}

TEST(FlicConvert, AnFliBecomesAnFlcWithTheSamePagesThatCanBeEdited) {
    TempDir dir;
    const std::string flc = dir.path("ann2.flc");
    const ToolRun run = RunFlic({"convert", SamplePath("animpro_ANN2.FLI"), flc});
    ASSERT_EQ(run.status, 0) << run.output;
    const ToolRun info = RunFlic({"info", "--json", flc});
    EXPECT_TRUE(Contains(info.output, "\"format\": \"FLC\"")) << info.output;
    EXPECT_TRUE(Contains(info.output, "\"pages\": 19")) << info.output;

    const std::string a = dir.path("a");
    const std::string b = dir.path("b");
    ASSERT_EQ(RunFlic({"export", SamplePath("animpro_ANN2.FLI"), a}).status, 0);
    ASSERT_EQ(RunFlic({"export", flc, b}).status, 0);
    for (int page = 1; page <= 19; ++page) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04d.png", page);
        const PalettisedPng pa = ReadPalettisedPng(a + name);
        const PalettisedPng pb = ReadPalettisedPng(b + name);
        ASSERT_TRUE(pa.ok && pb.ok);
        // Indices and palettes are compared separately, so a page that looked the same through a
        // reordered palette would still fail.
        EXPECT_EQ(pa.pixels, pb.pixels) << page;
        EXPECT_EQ(pa.paletteRgb, pb.paletteRgb) << page;
    }
    // Appending changes the converted file, so it comes after the page comparison. The picture is
    // one the first export left in folder a.
    const ToolRun append = RunFlic({"append", flc, a + "/page-0003.png"});
    EXPECT_EQ(append.status, 0) << append.output;

    // A source with a stamp gives its copy one.
    const std::string stamped = dir.path("stamped.flc");
    ASSERT_EQ(RunFlic({"convert", SamplePath("pillow_2422.flc"), stamped}).status, 0);
    EXPECT_EQ(RunFlic({"stamp", stamped, dir.path("s.png")}).status, 0);
}

TEST(FlicProgress, ShownOnATerminalOnly) {
    TempDir dir;
    const std::string out = dir.path("pages");
    const SplitRun piped = RunFlicSplit({"export", SamplePath("pillow_2422.flc"), out});
    ASSERT_EQ(piped.status, 0);
    EXPECT_FALSE(Contains(piped.err, "of 27 pages")) << piped.err;
    EXPECT_FALSE(Contains(piped.err, "\r")) << piped.err;
    // The skip comes after the piped checks, so those run even where script is not installed.
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string gif = dir.path("p.gif");
    // script runs the command on a pseudo-terminal. With -e it passes on the command's exit
    // status, and /dev/null takes the recording it would otherwise keep.
    const ToolRun onTerminal =
        RunShell("script -qec " + std::string("\"") +
                 FlicCommandLine({"gif", SamplePath("pillow_2422.flc"), gif}) + "\" /dev/null");
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.output;
    // Progress counts the 27 pages, while the summary counts the 25 frames written, so the two
    // numbers differ. The expected \r goes back to the start of the line and \033[K erases to its
    // end.
    EXPECT_TRUE(Contains(onTerminal.output, "gif: 27 of 27 pages")) << onTerminal.output;
    // The progress line is cleared before the summary is written.
    EXPECT_TRUE(Contains(onTerminal.output,
                         "\r\033[K" + SamplePath("pillow_2422.flc") + ": wrote 25 frames"))
        << onTerminal.output;
}

}  // namespace
}  // namespace flictools
