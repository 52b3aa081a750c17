// flic gif and flic webp of pages as large as a file may declare, and of frames large enough
// that the GIF writer compares them with the screen where it plans them: what the readers show
// is still every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container/format.h"
#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::Bytes;
using flictest::TempDir;

// Pillow's size, frame count and colours of an image: "16 x 8, 1 frame: 128 of 0 0 0", the
// colours as red, green, blue (alpha too when the image has it).
std::string PillowSummary(const std::string& path) {
    const ToolRun run = RunShellStdout(
        std::string("/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
                    "Image.MAX_IMAGE_PIXELS = None\n"
                    "im = Image.open(sys.argv[1])\n"
                    "frames = getattr(im, \"n_frames\", 1)\n"
                    "colours = im.getcolors(16)\n"
                    "if im.mode == \"P\":\n"
                    "    pal = im.getpalette()\n"
                    "    colours = [(n, tuple(pal[3 * i:3 * i + 3])) for n, i in colours]\n"
                    "print(\"%d x %d, %d frame:\" % (im.size[0], im.size[1], frames),\n"
                    "      \"; \".join(\"%d of %s\" % (n, \" \".join(map(str, c))) for n, c in "
                    "sorted(colours)))' ") +
        "'" + path + "' 2>&1");
    return run.output;
}

TEST(HugePageOutputs, OneBlackPageOfTheLargestSizeComesBackWhole) {
    // A 150-byte file declaring one page as large as each output holds, drawn by one BLACK
    // chunk.
    struct Case {
        const char* command;
        uint16_t side;
        const char* colour;
    };
    const Case cases[] = {
        {"gif", 16384, "0 0 0"}, {"webp", 16383, "0 0 0"},  // a WebP is at most 16383 pixels a side
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        flictest::HeaderFields fields;
        fields.width = c.side;
        fields.height = c.side;
        fields.speed = 70;
        const std::string file = dir.path("huge.flc");
        flictest::WriteFileBytes(
            file,
            flictest::FlicFile(fields, {flictest::Frame({flictest::Chunk(CHUNK_BLACK, {})})}));
        const std::string out = dir.path(std::string("huge.") + c.command);
        const ToolRun run = RunFlic({c.command, file, out});
        ASSERT_EQ(run.status, 0) << run.output;
        const uint64_t pixels = uint64_t{c.side} * c.side;
        EXPECT_EQ(PillowSummary(out), std::to_string(c.side) + " x " + std::to_string(c.side) +
                                          ", 1 frame: " + std::to_string(pixels) + " of " +
                                          c.colour + "\n");
    }
}

TEST(HugePageOutputs, LargeFramesAfterTheFirstShowEveryPage) {
    // Three pages of 2048 x 1024: the second redraws most of the picture, leaving some pixels
    // as they were (which the frame may store as clear), and the third draws a block of the
    // first again and clears a block that the second drew (index 0 is made clear), so that the
    // second frame must be cleared before it.
    constexpr uint16_t kWidth = 2048, kHeight = 1024;
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    std::vector<Bytes> pages(3, Bytes(size_t{kWidth} * kHeight));
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t{y} * kWidth + x;
            pages[0][i] = static_cast<uint8_t>(1 + (x / 64 + y / 64) % 8);
            const bool redrawn = x >= 100 && x < 1900 && y >= 50 && y < 1000;
            pages[1][i] = redrawn ? static_cast<uint8_t>(1 + (x / 48 + y / 32) % 8) : pages[0][i];
            const bool cleared = x >= 500 && x < 1500 && y >= 200 && y < 800;
            const bool restored = x >= 1600 && x < 1800 && y >= 100 && y < 900;
            pages[2][i] = cleared ? 0 : restored ? pages[0][i] : pages[1][i];
        }
    }
    flictest::HeaderFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.frames = 3;
    fields.speed = 50;
    std::vector<Bytes> records;
    records.push_back(
        flictest::Frame({flictest::FullPaletteChunk(palette), flictest::CopyChunk(pages[0])}));
    records.push_back(flictest::Frame({flictest::CopyChunk(pages[1])}));
    records.push_back(flictest::Frame({flictest::CopyChunk(pages[2])}));
    TempDir dir;
    const std::string file = dir.path("large.flc");
    flictest::WriteFileBytes(file, flictest::FlicFile(fields, records));

    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "--transparent 0" : "opaque");
        std::vector<Bytes> expected;
        for (const Bytes& page : pages) {
            Bytes rgba(page.size() * 4);
            for (size_t i = 0; i < page.size(); ++i) {
                const bool shown = !clear || page[i] != 0;
                for (int k = 0; k < 3; ++k) {
                    rgba[4 * i + k] = shown ? palette[3 * page[i] + k] : 0;
                }
                rgba[4 * i + 3] = shown ? 255 : 0;
            }
            expected.push_back(rgba);
        }
        const std::string gif = dir.path("large.gif");
        std::vector<std::string> args = {"gif", file, gif};
        if (clear) args = {"gif", "--transparent", "0", file, gif};
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<Bytes> shown = ComposeGifFrames(ReadGifFile(gif));
        for (Bytes& picture : shown) {
            for (size_t i = 0; i < picture.size(); i += 4) {
                if (picture[i + 3] == 0) picture[i] = picture[i + 1] = picture[i + 2] = 0;
            }
        }
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t k = 0; k < shown.size(); ++k) {
            EXPECT_TRUE(shown[k] == expected[k]) << "page " << k + 1;
        }
        // Pillow shows every page too; with clear pixels only because every frame declares a
        // transparent index, which a frame cleared before the next is cleared to (without it,
        // the second frame was filled with the background colour). ffmpeg is compared where no
        // pixel is clear: it gives clear pixels a colour of its own.
        EXPECT_EQ(PillowFrameMd5s(gif, "RGBA"), FrameMd5s(expected)) << "Pillow";
        if (!clear) {
            EXPECT_EQ(FfmpegFrameMd5s(gif, "rgba"), FrameMd5s(expected)) << "ffmpeg";
        }
    }
}

}  // namespace
}  // namespace flictools
