// flic check on damaged files: what the module's decoding passed over, with page and offset,
// and exit status 1; a clean file gives 0.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::ByteBuilder;
using flictest::Chunk;
using flictest::FlicFile;
using flictest::Frame;
using flictest::HeaderFields;
using flictest::SamplePath;
using flictest::TempDir;

// Writes small FLIC files with known damage, runs flic check on them and compares its exit status
// and the text of its report. Picture and Animation build a 4 x 3 file in memory from ready
// records; each damaged case puts an intact first record before the bad or missing part, so the
// expected offset can be worked out from that record's size. One test reads a damaged sample
// instead, and the last one holds the other side: a note alone leaves the status at 0.
constexpr uint16_t kW = 4;
constexpr uint16_t kH = 3;

flictest::Bytes Picture(uint8_t base) {
    flictest::Bytes p(kW * kH);
    for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>(base + k);
    return p;
}

// The frames argument is what the header claims and need not equal the number of records, which is
// how a file that ends early is made.
flictest::Bytes Animation(const std::vector<flictest::Bytes>& records, uint16_t frames) {
    HeaderFields header;
    header.width = kW;
    header.height = kH;
    header.frames = frames;
    return FlicFile(header, records);
}

TEST(FlicCheck, TheDamagedSampleGivesItsDamagedLinesAndStatusOne) {
    const ToolRun run = RunFlic({"check", SamplePath("bad/maxr_tank_2008.flc")});
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string path = SamplePath("bad/maxr_tank_2008.flc");
    EXPECT_TRUE(Contains(run.output, path + ": damaged: page 2, offset 10370: DELTA_FLI payload "
                                            "runs past the row's end in 125 rows"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "page 30, offset ")) << run.output;
    // The comma matters: without it page 10 or page 12 would match too.
    EXPECT_FALSE(Contains(run.output, "page 1, offset")) << run.output;
}

TEST(FlicCheck, ReportsEachKindOfDamageWithPageAndOffset) {
    const flictest::Bytes full = Frame(
        {flictest::FullPaletteChunk(flictest::Bytes(768, 9)), flictest::CopyChunk(Picture(1))});
    // Skip 5 rows, then a line of one word: below the 3-row picture.
    const flictest::Bytes below =
        Frame({Chunk(CHUNK_DELTA_FLC,
                     ByteBuilder().u16(1).u16(0x10000 - 5).u16(1).u8(0).u8(1).u8(7).u8(7).data())});
    // One packet of 3 words from column 0: past a 4-pixel row.
    const flictest::Bytes wide = Frame({Chunk(
        CHUNK_DELTA_FLC,
        ByteBuilder().u16(1).u16(1).u8(0).u8(3).u16(0x0101).u16(0x0202).u16(0x0303).data())});
    flictest::Bytes pastRecord = Frame({Chunk(CHUNK_BLACK, flictest::Bytes(4, 0))});
    // The record's size is little-endian and starts at byte 0: 16 bytes of record header and 10 of
    // chunk make 26, and 25 leaves the chunk's last byte outside. Lowering 26 by one needs no
    // borrow, so the low byte is enough.
    pastRecord[0] = static_cast<uint8_t>(pastRecord[0] - 1);
    pastRecord.push_back(0);
    // The second record's offset: the 128-byte file header and the first record come before it.
    // Adding 16 skips its record header, to its first chunk, or to the end of the file when the
    // record is empty.
    const size_t second = 128 + full.size();
    const struct {
        const char* name;
        flictest::Bytes file;
        std::string says;
    } cases[] = {
        {"line below the picture", Animation({full, below}, 2),
         "page 2, offset " + std::to_string(second + 16) +
             ": DELTA_FLC payload has 1 line below the picture (first row 5)"},
        {"packet past its row", Animation({full, wide}, 2),
         "page 2, offset " + std::to_string(second + 16) +
             ": DELTA_FLC payload runs past the row's end in 1 row (first row 0)"},
        {"chunk past its record", Animation({full, pastRecord}, 2),
         "page 2, offset " + std::to_string(second) +
             ": chunk 1 of 1 (BLACK, size 10) runs 1 byte past its record"},
        {"fewer records than frames", Animation({full, Frame({})}, 3),
         "page 3, offset " + std::to_string(second + 16) +
             ": the file ends after 2 records of the 3 frames its header counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("damaged.flc");
        flictest::WriteFileBytes(path, c.file);
        const ToolRun run = RunFlic({"check", path});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, path + ": damaged: " + c.says)) << run.output;
    }
}

TEST(FlicCheck, ACleanFileWithoutAClosingFrameIsClean) {
    TempDir dir;
    const std::string path = dir.path("clean.flc");
    flictest::WriteFileBytes(path,
                             Animation({Frame({flictest::FullPaletteChunk(flictest::Bytes(768, 9)),
                                               flictest::CopyChunk(Picture(1))}),
                                        Frame({})},
                                       2));
    const ToolRun run = RunFlic({"check", path});
    // A missing closing frame is only noted, so it does not change the status.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Contains(run.output, "damaged")) << run.output;
    EXPECT_TRUE(Contains(run.output, "note: no closing frame")) << run.output;

    const ToolRun quiet = RunFlic({"check", "--quiet", path});
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    // With --quiet even the note is dropped, so a file without damage prints nothing.
    EXPECT_EQ(quiet.output, "");
}

}  // namespace
}  // namespace flictools
