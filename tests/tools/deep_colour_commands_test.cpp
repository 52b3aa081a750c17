// Deep-colour FLC files (15, 16 and 24 bits) through the tool: info says the depth; export,
// gif, webp, convert and sheet show the pages ffmpeg decodes; the edits refuse them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/container_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::ByteBuilder;
using flictest::Chunk;
using flictest::FlicFile;
using flictest::Frame;
using flictest::HeaderFields;
using flictest::TempDir;

constexpr uint16_t kExtendedType = 0xAF44;
constexpr uint16_t kDtaBrun = 25;
constexpr uint16_t kDtaCopy = 26;
constexpr uint16_t kDtaLc = 27;
constexpr uint32_t kWidth = 12;
constexpr uint32_t kHeight = 8;

// One pixel of the file's own bytes for colour number `c` (a few dozen colours in all, so that
// a reduction to 256 keeps them exactly).
Bytes PixelOf(uint32_t c, uint16_t depth) {
    if (depth == 24) return Bytes{uint8_t(c * 37), uint8_t(c * 11), uint8_t(255 - c * 5)};
    const uint16_t word = static_cast<uint16_t>((c * 0x1235u) & 0x7FFF);
    return Bytes{uint8_t(word), uint8_t(word >> 8)};
}

// Page `page`'s picture: blocks of 4 x 4 pixels, one colour each.
Bytes Picture(uint32_t page, uint16_t depth) {
    Bytes out;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Bytes p = PixelOf(page * 7 + (y / 4) * 3 + x / 4, depth);
            out.insert(out.end(), p.begin(), p.end());
        }
    }
    return out;
}

// Page 1 copied whole, page 2 as a line delta over it, page 3 as pixel runs, page 4 as a byte
// run over the rows' bytes.
Bytes DeepFlic(uint16_t type, uint16_t depth) {
    const uint32_t bytes = depth == 24 ? 3 : 2;
    const uint32_t rowBytes = kWidth * bytes;
    HeaderFields fields;
    fields.type = type;
    fields.depth = depth;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.frames = 4;
    fields.speed = 60;
    const Bytes first = Picture(1, depth);
    ByteBuilder delta;  // row 2, columns 4 to 7: a run of one pixel
    delta.u16(1).u16(0xFFFE).u16(1).u8(4).u8(0xFC).bytes(PixelOf(40, depth));
    ByteBuilder runs;
    const Bytes third = Picture(3, depth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        runs.u8(3);
        for (uint32_t x = 0; x < kWidth; x += 4) {
            const uint8_t* p = third.data() + (y * kWidth + x) * bytes;
            runs.u8(4).bytes(Bytes(p, p + bytes));
        }
    }
    ByteBuilder byteRun;
    const Bytes fourth = Picture(4, depth);
    for (uint32_t y = 0; y < kHeight; ++y) {
        byteRun.u8(1).u8(0x100 - rowBytes);
        byteRun.bytes(Bytes(fourth.begin() + y * rowBytes, fourth.begin() + (y + 1) * rowBytes));
    }
    return FlicFile(
        fields,
        {Frame({Chunk(type == kExtendedType ? kDtaCopy : CHUNK_FLI_COPY, first)}),
         Frame({Chunk(type == kExtendedType ? kDtaLc : CHUNK_DELTA_FLC, delta.data())}),
         Frame({Chunk(kDtaBrun, runs.data())}), Frame({Chunk(CHUNK_BYTE_RUN, byteRun.data())})});
}

struct DeepCase {
    const char* what;
    uint16_t type, depth;
    const char* depthLine;
    const char* layout;
};

const DeepCase kCases[] = {
    {"FLC of 15 bits", FLIC_TYPE_FLC, 15, "depth        15 bits per pixel", "5-5-5 RGB words"},
    {"FLC of 16 bits", FLIC_TYPE_FLC, 16, "depth        15 bits per pixel", "5-5-5 RGB words"},
    {"extended FLC of 16 bits", kExtendedType, 16, "depth        16 bits per pixel",
     "5-6-5 RGB words"},
    {"FLC of 24 bits", FLIC_TYPE_FLC, 24, "depth        24 bits per pixel",
     "8-bit blue, green, red"},
};

TEST(DeepColourCommands, InfoSaysTheDepth) {
    TempDir dir;
    for (const DeepCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.path("deep.flc");
        flictest::WriteFileBytes(file, DeepFlic(c.type, c.depth));
        const ToolRun info = RunFlic({"info", file});
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_TRUE(Contains(info.output, c.depthLine)) << info.output;
        EXPECT_TRUE(Contains(info.output, c.layout)) << info.output;
        EXPECT_TRUE(Contains(info.output, "pages        4")) << info.output;
        EXPECT_TRUE(Contains(info.output, "DTA_BRUN x1")) << info.output;
        const ToolRun json = RunFlic({"info", "--json", file});
        ASSERT_EQ(json.status, 0) << json.output;
        EXPECT_TRUE(Contains(json.output, "\"depth\": " + std::string(c.depthLine).substr(13, 2)))
            << json.output;
        const ToolRun check = RunFlic({"check", file});
        EXPECT_EQ(check.status, 0) << check.output;
    }
}

// Every page ffmpeg shows, as export, gif, webp and convert write it: exactly, since the pages
// have fewer than 256 colours.
TEST(DeepColourCommands, PagesAsFfmpegShowsThem) {
    TempDir dir;
    for (const DeepCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.path("deep.flc");
        flictest::WriteFileBytes(file, DeepFlic(c.type, c.depth));
        const std::vector<std::string> shown = FfmpegFrameMd5s(file, "rgb24");
        ASSERT_EQ(shown.size(), 4u);

        EXPECT_EQ(FrameMd5s(ExportedPageRgb(file, dir.path("pages"))), shown);

        const std::string gif = dir.path("out.gif");
        ToolRun run = RunFlic({"gif", file, gif});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(Contains(run.output, "libimagequant")) << run.output;
        EXPECT_EQ(FfmpegFrameMd5s(gif, "rgb24"), Shown(shown));

        const std::string webp = dir.path("out.webp");
        run = RunFlic({"webp", file, webp});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(PillowFrameMd5s(webp, "RGB"), Shown(shown));

        // An 8-bit copy: the pages, and the closing frame back to page 1.
        const std::string copy = dir.path("copy.flc");
        run = RunFlic({"convert", file, copy});
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> closed = shown;
        closed.push_back(shown.front());
        EXPECT_EQ(FfmpegFrameMd5s(copy, "rgb24"), closed);
        EXPECT_EQ(RunFlic({"check", copy}).status, 0);

        const std::string sheet = dir.path("sheet.png");
        run = RunFlic({"sheet", file, sheet, "--width", "12"});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(ReadRgbPng(sheet).ok);
    }
}

// Pages of more colours than a palette holds are reduced with a note said once (by convert onto
// one palette for all pages); the edits, which would write 8-bit pages into the file, refuse it
// and name convert (speed, a header edit, does not); --transparent, an index, does not apply.
TEST(DeepColourCommands, ReductionsAndRefusals) {
    TempDir dir;
    HeaderFields fields;
    fields.depth = 24;
    fields.width = 32;
    fields.height = 32;
    fields.frames = 2;
    const Bytes noise = flictest::PatternBytes(32 * 32 * 3, 7);
    const std::string file = dir.path("noise.flc");
    flictest::WriteFileBytes(file, FlicFile(fields, {Frame({Chunk(CHUNK_FLI_COPY, noise)}),
                                                     Frame({Chunk(CHUNK_BLACK, {})})}));
    const ToolRun gif = RunFlic({"gif", file, dir.path("noise.gif")});
    ASSERT_EQ(gif.status, 0) << gif.output;
    const std::string note = "24-bit colour; pages of more than 256 colours are reduced";
    const size_t at = gif.output.find(note);
    EXPECT_NE(at, std::string::npos) << gif.output;
    EXPECT_EQ(gif.output.find(note, at + 1), std::string::npos) << gif.output;
    EXPECT_EQ(FfmpegFrameMd5s(dir.path("noise.gif"), "rgb24").size(), 2u);

    // convert reduces the pages together, as create reduces true-colour images: one palette.
    const std::string copy = dir.path("copy.flc");
    const ToolRun convert = RunFlic({"convert", file, copy});
    ASSERT_EQ(convert.status, 0) << convert.output;
    EXPECT_TRUE(Contains(convert.output, "reduced together to one palette")) << convert.output;
    const ToolRun info = RunFlic({"info", copy});
    EXPECT_TRUE(Contains(info.output, "COLOR_256 x1,")) << info.output;
    EXPECT_EQ(RunFlic({"check", copy}).status, 0);

    const std::string png = dir.path("page.png");
    WriteTrueColourPngFile(png, 32, 32, noise, "RGB");
    const std::vector<std::vector<std::string>> refused = {
        {"pack", file},
        {"append", file, png},
        {"delete", file, "2"},
        {"export", file, dir.path("pages"), "--transparent", "0"},
    };
    const Bytes before = flictest::ReadFileBytes(file);
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = RunFlic(args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, "deep-colour file (24 bits a pixel)")) << run.output;
        EXPECT_EQ(flictest::ReadFileBytes(file), before);
    }
    const ToolRun speed = RunFlic({"speed", file, "100"});
    EXPECT_EQ(speed.status, 0) << speed.output;
    EXPECT_TRUE(Contains(RunFlic({"info", file}).output, "delay        100 ms")) << speed.output;
}

}  // namespace
}  // namespace flictools
