// Pages that repeat the page before cost nothing to output again: gif and webp know them from
// their records (the same bytes as the record before) and neither load nor compare them, and
// create knows a GIF frame that changed nothing from its own rectangle. Each gives the bytes it
// gives when the repeats are found by comparing the pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::Chunk;
using flictest::CopyChunk;
using flictest::FlicFile;
using flictest::Frame;
using flictest::FullPaletteChunk;
using flictest::HeaderFields;
using flictest::TempDir;

constexpr uint16_t kWidth = 16;
constexpr uint16_t kHeight = 8;
constexpr uint16_t kChunkBlack = 13;

Bytes Picture(uint8_t seed) {
    Bytes pixels(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed + i * 7 % 5);
    return pixels;
}

Bytes Palette(uint8_t seed) {
    Bytes rgb(768);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(seed * 31 + i);
    return rgb;
}

// The pages A A A B B A black black: written once with every repeated page's record holding
// the same bytes as the one before, once with repeated pages as empty frames.
Bytes Animation(bool repeatedRecords) {
    const Bytes a = Frame({FullPaletteChunk(Palette(1)), CopyChunk(Picture(1))});
    const Bytes b = Frame({FullPaletteChunk(Palette(2)), CopyChunk(Picture(2))});
    const Bytes black = Frame({Chunk(kChunkBlack, {})});
    const Bytes empty = Frame({});
    auto again = [&](const Bytes& record) { return repeatedRecords ? record : empty; };
    HeaderFields fields;
    fields.frames = 8;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.speed = 40;
    return FlicFile(fields, {a, again(a), again(a), b, again(b), a, black, again(black)});
}

TEST(FlicRepeatedPages, GifAndWebpOfRepeatedRecordsAreThoseOfEmptyFrames) {
    TempDir dir;
    const std::string records = dir.path("records.flc");
    const std::string empty = dir.path("empty.flc");
    flictest::WriteFileBytes(records, Animation(true));
    flictest::WriteFileBytes(empty, Animation(false));
    for (const char* command : {"gif", "webp"}) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(command) + " --jobs " + jobs);
            const std::string fromRecords = dir.path(std::string("r.") + command);
            const std::string fromEmpty = dir.path(std::string("e.") + command);
            const ToolRun a = RunFlic({command, records, fromRecords, "--jobs", jobs});
            const ToolRun b = RunFlic({command, empty, fromEmpty, "--jobs", jobs});
            ASSERT_EQ(a.status, 0) << a.output;
            ASSERT_EQ(b.status, 0) << b.output;
            EXPECT_EQ(flictest::ReadFileBytes(fromRecords), flictest::ReadFileBytes(fromEmpty));
        }
    }
    // A range that starts on a repeated page loads it.
    const ToolRun part = RunFlic({"gif", records, dir.path("part.gif"), "--pages", "5-8"});
    ASSERT_EQ(part.status, 0) << part.output;
    const GifContents gif = ReadGifFile(dir.path("part.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 3u);  // B, A, black
}

// A GIF of frames A, A drawn again, nothing drawn, B, B drawn again: create makes the pages it
// made before, the repeated ones as empty frames, in the same bytes as from PNGs of the pages.
TEST(FlicRepeatedPages, CreateOfGifFramesThatChangeNothing) {
    TempDir dir;
    const Bytes rgb = {0, 0, 0, 200, 10, 10, 10, 200, 10, 10, 10, 200};
    const Bytes a = {1, 2, 3, 1, 2, 3, 1, 2}, b = {3, 3, 2, 2, 1, 1, 0, 0};
    auto whole = [](const Bytes& pixels) {
        GifFixtureFrame f;
        f.width = 4;
        f.height = 2;
        f.pixels = pixels;
        return f;
    };
    GifFixtureFrame same = whole(a);  // a 1 x 1 frame of what the screen shows there
    same.left = 1;
    same.width = 1;
    same.height = 1;
    same.pixels = {2};
    GifFixtureFrame clear = same;  // draws only its transparent index
    clear.pixels = {0};
    clear.transparent = 0;
    GifFixtureFrame sameB = same;
    sameB.pixels = {3};
    const std::string gif = dir.path("a.gif");
    WriteGifFile(gif, 4, 2, rgb, {whole(a), same, clear, whole(b), sameB});
    const std::string fromGif = dir.path("gif.flc");
    const ToolRun made = RunFlic({"create", fromGif, gif});
    ASSERT_EQ(made.status, 0) << made.output;

    Bytes palette(768, 0);
    std::copy(rgb.begin(), rgb.end(), palette.begin());
    const std::string pngA = dir.path("a.png"), pngB = dir.path("b.png");
    WritePalettisedPngFile(pngA, 4, 2, a, palette, 4);
    WritePalettisedPngFile(pngB, 4, 2, b, palette, 4);
    const std::string fromPngs = dir.path("png.flc");
    const ToolRun reference =
        RunFlic({"create", fromPngs, pngA, pngA, pngA, pngB, pngB, "--speed", "100"});
    ASSERT_EQ(reference.status, 0) << reference.output;
    EXPECT_EQ(flictest::ReadFileBytes(fromGif), flictest::ReadFileBytes(fromPngs));
}

}  // namespace
}  // namespace flictools
