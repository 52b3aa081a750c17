// info, export, check and stamp on the real sample files and on broken copies of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::MD5Hex;
using flictest::SamplePath;
using flictest::TempDir;

// Runs the flic tool through RunFlic and judges it from outside: by its exit status, the text it
// prints and the files it leaves. Status 0 means success, 1 a file or page range the tool cannot
// use, and 2 an argument it cannot accept. Where later checks read pictures or a report, the
// status is asserted first, so a failed run shows its own output. Broken inputs are made in a
// TempDir, so the samples stay as they are.
TEST(FlicInfo, ShowsTheModulesReportAndEveryRecordOfAnFlcWithPrefixAndStamp) {
    const ToolRun run = RunFlic({"info", SamplePath("pillow_2422.flc")});
    ASSERT_EQ(run.status, 0) << run.output;
    // The chunk list is matched with its line end, so a further chunk type after DELTA_FLC, or a
    // count such as x240, fails. The delay is matched by its label only, so its value is left
    // open.
    for (const char* line :
         {"format       FLC animation", "size         320 x 200", "depth        8 bits per pixel",
          "pages        27", "chunks       PSTAMP x1, COLOR_256 x1, BYTE_RUN x1, DELTA_FLC x24\n",
          "delay        "}) {
        EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
    }
    EXPECT_TRUE(Contains(run.output, "PREFIX"));
    EXPECT_TRUE(Contains(run.output, "PSTAMP"));
    EXPECT_TRUE(Contains(run.output, "DELTA_FLC"));
    EXPECT_TRUE(Contains(run.output, "closing"));
}

TEST(FlicInfo, NamesTheChunksOfAnFliFile) {
    const ToolRun run = RunFlic({"info", SamplePath("animpro_ANN2.FLI")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "format       FLI animation"));
    for (const char* name : {"COLOR_64", "DELTA_FLI", "BYTE_RUN"}) {
        EXPECT_TRUE(Contains(run.output, name)) << name;
    }
}

TEST(FlicInfo, StopsOnATruncatedFileWithAMessage) {
    TempDir dir;
    const std::string cut = dir.path("cut.flc");
    flictest::Bytes bytes = flictest::ReadFileBytes(SamplePath("pillow_2422.flc"));
    // Half the file still has a whole header, so the tool recognises an FLC and fails later, where
    // the data runs out.
    bytes.resize(bytes.size() / 2);
    flictest::WriteFileBytes(cut, bytes);
    const ToolRun run = RunFlic({"info", cut});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, cut + ": truncated")) << run.output;
}

// A file refused before any record is read lists none, and so prints no table heading; a file
// whose records are listed has it once, above the first.
TEST(FlicInfo, PrintsTheRecordTableOnlyAboveRecords) {
    TempDir dir;
    const std::string notFlic = dir.path("words.flc");
    // 200 bytes are more than the 128 of a FLIC header, so the file is refused for what it holds
    // and not for being short.
    flictest::WriteFileBytes(notFlic, flictest::Bytes(200, 'A'));
    const std::string farFrame = dir.path("far.fli");
    flictest::Bytes bytes = flictest::ReadFileBytes(SamplePath("bad/pillow_oob_02r00_copy.fli"));
    flictest::WriteFileBytes(farFrame, bytes);
    const struct {
        std::string path;
        int headings;
    } cases[] = {{notFlic, 0}, {farFrame, 0}, {SamplePath("pillow_2422.flc"), 1}};
    for (const auto& c : cases) {
        const ToolRun run = RunFlic({"info", c.path});
        int headings = 0;
        // Occurrences are counted because a plain search would also accept a heading printed
        // twice. Each search starts one character past the last match, so no match is counted
        // again.
        for (size_t at = run.output.find("record     page"); at != std::string::npos;
             at = run.output.find("record     page", at + 1)) {
            ++headings;
        }
        EXPECT_EQ(headings, c.headings) << run.output;
    }
}

// A header that counts more pages than a file may have is refused by the module, but its records
// are still listed as far as the file has them, up to the most records a frame table holds.
TEST(FlicInfo, ListsTheRecordsBehindAHeaderThatCountsTooManyPages) {
    // A frame without chunks is the smallest record, just its 16-byte header, which keeps a file
    // of thousands of records small.
    const flictest::Bytes page = flictest::Frame({});
    // Records count from 0 and follow the file header without gaps: record 2 starts at 128 + 2 *
    // 16 = 160.
    const auto offsetOf = [&](size_t record) {
        return std::to_string(kFlicHeaderSize + record * page.size());
    };
    // The listing's columns: record, page, offset, type.
    const auto line = [&](size_t record) {
        char text[64];
        // The widths must match the listing's exactly, as the whole line is searched for. Record 1
        // is page 2 at offset 144, each number right-aligned in its column.
        std::snprintf(text, sizeof(text), "%6zu  %7zu  %10s  FRAME", record, record + 1,
                      offsetOf(record).c_str());
        return std::string(text);
    };
    // The header's count and the records written are set apart to reach two different stops. With
    // 2 records, 0 and 1 are listed and record 2 has no bytes left. With 4003, records 0 to 4000
    // fill the table and 4001 is the first one past it; more bytes follow, so the end of the file
    // cannot be what stops the listing.
    const struct {
        const char* name;
        uint16_t frames;
        size_t records;
        std::string last;  // the last record listed
        std::string says;
    } cases[] = {
        {"fewer records than counted", 4001, 2, line(1),
         "truncated: frame 2 (page 3) at offset " + offsetOf(2) +
             " has only 0 of its 16 header bytes"},
        {"more records than a table holds", 5000, 4003, line(4001),
         "frame 4001 (page 4002) at offset " + offsetOf(4001) +
             ": lies past the 4001 records a frame table holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        flictest::HeaderFields fields;
        fields.width = 4;
        fields.height = 2;
        fields.frames = c.frames;
        const std::string file = dir.path("many.flc");
        flictest::WriteFileBytes(
            file, flictest::FlicFile(fields, std::vector<flictest::Bytes>(c.records, page)));
        const ToolRun run = RunFlic({"info", file});
        EXPECT_EQ(run.status, 1);
        // Both counts, 4001 and 5000, are over the limit of 4000, so the refusal has to appear
        // along with the listing and not in place of it.
        EXPECT_TRUE(Contains(run.output, std::to_string(c.frames) + " frames (more than 4000)"))
            << run.output.substr(0, 400);
        EXPECT_TRUE(Contains(run.output, c.last)) << run.output.substr(run.output.size() - 400);
        EXPECT_TRUE(Contains(run.output, file + ": " + c.says))
            << run.output.substr(run.output.size() - 400);
    }
}

TEST(FlicExport, WritesEveryPageAsAPngWithTheExpectedPictureAndPalette) {
    const struct {
        const char* file;
        std::vector<std::string> extra;
        size_t first;  // 1-based
        size_t last;
    } cases[] = {
        {"animpro_ANN2.FLI", {}, 1, 19},
        {"pillow_2422.flc", {}, 1, 27},
        {"maxr_saveload.flc", {}, 1, 30},
        {"pillow_hopper.fli", {}, 1, 1},
        {"leather_example.flc", {}, 1, 1},
        {"pillow_a.fli", {"--pages", "100-108"}, 100, 108},
        // Pages encoded on one thread, and on more threads than there are cores to spare.
        {"pillow_a.fli", {"--jobs", "1"}, 1, 384},
        {"pillow_2422.flc", {"--jobs", "13"}, 1, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string out = dir.path("pages");  // made by the tool
        std::vector<std::string> args = {"export", SamplePath(c.file), out};
        // The options go after the file and the folder, so the same call serves the cases with and
        // without them.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;

        const auto& expected = ExpectedPages().at(c.file);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        // The count catches files that should not be there, and the loop below catches missing
        // ones. Pages 100-108 must give 108 - 100 + 1 = 9 files.
        EXPECT_EQ(files, c.last - c.first + 1);
        for (size_t page = c.first; page <= c.last; ++page) {
            char name[32];
            // Files are named by the page's number in the animation, not by its place in the
            // range: the first file of 100-108 is page-0100.png.
            std::snprintf(name, sizeof(name), "/page-%04zu.png", page);
            const PalettisedPng png = ReadPalettisedPng(out + name);
            ASSERT_TRUE(png.ok) << name;
            EXPECT_EQ(png.entries, 256);
            // Indices and palette are hashed separately, so a picture that looks right but has its
            // colours renumbered still fails. Pages count from 1 and the expected list from 0,
            // hence page - 1.
            EXPECT_EQ(MD5Hex(png.pixels), expected.at(page - 1).indexMd5) << "page " << page;
            EXPECT_EQ(MD5Hex(png.paletteRgb), expected.at(page - 1).paletteMd5) << "page " << page;
        }
    }
}

TEST(FlicExport, SheetGifAndWebpRefuseAJobsValueThatIsNoCountOfThreads) {
    const struct {
        const char* command;
        const char* out;
    } cases[] = {{"export", "x.png"}, {"sheet", "x.png"}, {"gif", "x.gif"}, {"webp", "x.webp"}};
    for (const auto& c : cases) {
        for (const char* jobs : {"0", "-2", "257", "many", ""}) {
            SCOPED_TRACE(std::string(c.command) + " --jobs '" + jobs + "'");
            TempDir dir;
            // The sample and the output name are ones the command could use, which leaves the
            // --jobs value as the only reason to refuse.
            const ToolRun run = RunFlic(
                {c.command, SamplePath("animpro_ANN2.FLI"), dir.path(c.out), "--jobs", jobs});
            EXPECT_EQ(run.status, 2) << run.output;
            EXPECT_TRUE(Contains(run.output, "--jobs")) << run.output;
        }
    }
}

TEST(FlicExport, RefusesPagesPastTheEnd) {
    TempDir dir;
    const ToolRun run =
        RunFlic({"export", SamplePath("animpro_ANN2.FLI"), dir.path("x"), "--pages", "18-20"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "has 19 pages")) << run.output;
}

TEST(FlicCheck, PassesEveryValidSampleAndTimesOnRequest) {
    for (const auto& [file, pages] : ExpectedPages()) {
        const ToolRun run = RunFlic({"check", SamplePath(file), "--time"});
        EXPECT_EQ(run.status, 0) << file << "\n" << run.output;
        // The text stops before the plural s, so it fits both "1 page" and "27 pages".
        EXPECT_TRUE(Contains(run.output, std::to_string(pages.size()) + " page")) << run.output;
        EXPECT_TRUE(Contains(run.output, "pages per second")) << run.output;
    }
}

TEST(FlicCheck, ReportsABadFileByNameWithTheModulesReason) {
    TempDir dir;
    const std::string cut = dir.path("half.fli");
    flictest::Bytes bytes = flictest::ReadFileBytes(SamplePath("animpro_ANN2.FLI"));
    bytes.resize(bytes.size() / 2);
    flictest::WriteFileBytes(cut, bytes);
    const std::string missing = dir.path("missing.flc");
    // One case for each way to fail: a decoder error with a known code, one where any code will
    // do, a file cut in half, and a path where no file was written.
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {SamplePath("bad/pillow_timeout-9139147c.fli"), "(code -9)"},
        {SamplePath("bad/pillow_crash-5762152299364352.fli"), "(code "},
        {cut, "does not decode"},
        {missing, "cannot read"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlic({"check", c.path});
        EXPECT_EQ(run.status, 1) << c.path << "\n" << run.output;
        // The message must start with the program's name and the path, so that a failure can be
        // traced to its file.
        EXPECT_TRUE(Contains(run.output, "flic: " + c.path + ": ")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
}

// Entry 36r + 6g + b of the cube has the levels k * 256 / 6.
void ExpectSixCube(const PalettisedPng& png) {
    // The loop reads 3 * 216 = 648 palette bytes, so a shorter palette must stop here. A failed
    // ASSERT leaves only this function, and the calling test goes on.
    ASSERT_EQ(png.entries, 216);
    for (int i = 0; i < 216; ++i) {
        // Multiplying before the whole-number division gives the levels 0, 42, 85, 128, 170 and
        // 213, so white is not reached. Entry 100 is r 2, g 4, b 4, which gives 85, 170, 170.
        EXPECT_EQ(png.paletteRgb[3 * i], (i / 36) * 256 / 6) << i;
        EXPECT_EQ(png.paletteRgb[3 * i + 1], (i / 6 % 6) * 256 / 6) << i;
        EXPECT_EQ(png.paletteRgb[3 * i + 2], (i % 6) * 256 / 6) << i;
    }
}

TEST(FlicStamp, WritesTheFirstFramesStampWithTheCubePalette) {
    for (const char* file : {"pillow_2422.flc", "maxr_saveload.flc"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const std::string out = dir.path("stamp.png");
        const ToolRun run = RunFlic({"stamp", SamplePath(file), out});
        ASSERT_EQ(run.status, 0) << run.output;
        const PalettisedPng png = ReadPalettisedPng(out);
        ASSERT_TRUE(png.ok);
        // An empty picture would pass the pixel loop below without a single check.
        EXPECT_GT(png.width * png.height, 0u);
        ExpectSixCube(png);
        // The palette has 216 entries, so 215 is the highest index that has a colour. ASSERT ends
        // the test at the first bad pixel, which avoids a message for each one.
        for (uint8_t v : png.pixels) ASSERT_LT(v, 216);
    }
}

TEST(FlicStamp, SaysSoWhenTheFirstFrameHasNoStamp) {
    TempDir dir;
    const std::string out = dir.path("stamp.png");
    const ToolRun run = RunFlic({"stamp", SamplePath("animpro_ANN2.FLI"), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "no postage stamp in the first frame")) << run.output;
    // A failed stamp must not leave an empty or partial PNG that could be taken for a result.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace flictools
