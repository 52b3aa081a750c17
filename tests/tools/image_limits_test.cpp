// Images and animations that declare pictures larger than the tool takes are refused from
// their headers, before anything of that size is allocated; GIF frames are composited from
// their own rectangles.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <random>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

constexpr const char* kLimitWords = "at most 65535 a side and 16777216 pixels";

// A PNG whose header declares `width` x `height` but whose data ends after `rows` rows: what a file
// made to cost memory looks like. Locals stay trivial for libpng's longjmp.
bool WriteCutPngWithLibpng(std::FILE* file, uint32_t width, uint32_t height, int colourType,
                           int rows, png_bytep row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    for (int y = 0; y < rows; ++y) png_write_row(png, row);
    png_write_flush(png);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WriteCutPng(const std::string& path, uint32_t width, uint32_t height, int colourType) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const size_t channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Noise of indices 0 and 1, and enough rows of it for libpng to write its first IDAT chunk.
    std::vector<png_byte> row(channels * width, 0);
    std::mt19937 random(1);
    for (png_byte& b : row) b = static_cast<png_byte>(random() & 1);
    const int rows = static_cast<int>(std::min<uint32_t>(height, 40));
    const bool ok = WriteCutPngWithLibpng(file, width, height, colourType, rows, row.data());
    std::fclose(file);
    ASSERT_TRUE(ok) << path;
}

std::string WriteSmallAnimation(const TempDir& dir, const std::string& name, uint16_t width,
                                uint16_t height) {
    flictest::HeaderFields fields;
    fields.width = width;
    fields.height = height;
    fields.frames = 1;
    const std::string path = dir.path(name);
    flictest::WriteFileBytes(path, flictest::FlicFile(fields, {flictest::Frame({})}));
    return path;
}

TEST(FlicImageLimits, PicturesPastTheLimitAreRefusedFromTheirHeaders) {
    TempDir dir;
    WriteCutPng(dir.path("sides.png"), 65535, 65535, PNG_COLOR_TYPE_PALETTE);
    WriteCutPng(dir.path("rgb.png"), 30000, 30000, PNG_COLOR_TYPE_RGB);
    WriteCutPng(dir.path("wide.png"), 70000, 1, PNG_COLOR_TYPE_PALETTE);
    WriteCutPng(dir.path("over.png"), 4097, 4096, PNG_COLOR_TYPE_PALETTE);
    // At the budget: the size passes and the missing rows are what fails.
    WriteCutPng(dir.path("at.png"), 4096, 4096, PNG_COLOR_TYPE_PALETTE);
    GifFixtureFrame dot;
    dot.width = 1;
    dot.height = 1;
    dot.pixels = {1};
    WriteGifFile(dir.path("screen.gif"), 8192, 8192, {0, 0, 0, 255, 255, 255}, {dot, dot, dot});
    WritePalettisedPngFile(dir.path("small.png"), 4, 2, Bytes(8, 1), Bytes(768, 9), 2);
    const std::string target = WriteSmallAnimation(dir, "target.flc", 4, 2);
    const std::string huge = WriteSmallAnimation(dir, "huge.flc", 4096, 36864);
    const flictest::Bytes targetBytes = flictest::ReadFileBytes(target);
    const flictest::Bytes hugeBytes = flictest::ReadFileBytes(huge);

    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"create", dir.path("out.flc"), dir.path("sides.png")}, "65535 x 65535 is too large"},
        {{"create", dir.path("out.flc"), dir.path("rgb.png")}, "30000 x 30000 is too large"},
        {{"create", dir.path("out.flc"), dir.path("wide.png")}, kLimitWords},
        {{"create", dir.path("out.flc"), dir.path("over.png")}, "4097 x 4096 is too large"},
        {{"create", dir.path("out.flc"), dir.path("at.png")}, "at.png: cannot read PNG"},
        {{"create", dir.path("out.flc"), dir.path("screen.gif")}, "8192 x 8192 is too large"},
        {{"append", target, dir.path("sides.png")}, kLimitWords},
        {{"insert", target, "1", dir.path("screen.gif")}, kLimitWords},
        {{"append", huge, dir.path("small.png")}, "4096 x 36864 is too large"},
        {{"insert", huge, "1", dir.path("small.png")}, kLimitWords},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        if (std::string(c.says) != "at.png: cannot read PNG") {
            EXPECT_TRUE(Contains(run.output, kLimitWords)) << run.output;
        } else {
            EXPECT_FALSE(Contains(run.output, kLimitWords)) << run.output;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.flc")));
        EXPECT_EQ(flictest::ReadFileBytes(target), targetBytes);
        EXPECT_EQ(flictest::ReadFileBytes(huge), hugeBytes);
    }
}

using Rgb = std::array<uint8_t, 3>;

TEST(FlicImageLimits, SmallGifFramesOnALargeScreenCompositeAsTheModelSays) {
    // Frames of a few pixels with every disposal and transparency, on a screen much larger
    // than any of them: each page must be the composite a browser shows, with the uncovered
    // pixels in the background colour.
    constexpr int kScreenW = 96;
    constexpr int kScreenH = 64;
    const Bytes global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::mt19937 random(21);
    std::vector<GifFixtureFrame> frames;
    for (int f = 0; f < 40; ++f) {
        GifFixtureFrame frame;
        frame.width = 1 + static_cast<int>(random() % 8);
        frame.height = 1 + static_cast<int>(random() % 8);
        frame.left = static_cast<int>(random() % (kScreenW - frame.width));
        frame.top = static_cast<int>(random() % (kScreenH - frame.height));
        for (int i = 0; i < frame.width * frame.height; ++i) {
            frame.pixels.push_back(static_cast<uint8_t>(random() % 4));
        }
        frame.transparent = random() % 2 == 0 ? 0 : -1;
        // Some frames bring their own table: the same colours in another order.
        if (f % 5 == 4) frame.localRgb = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
        frame.disposal = 1 + static_cast<int>(random() % 3);
        frames.push_back(frame);
    }
    TempDir dir;
    const std::string gif = dir.path("dots.gif");
    WriteGifFile(gif, kScreenW, kScreenH, global, frames);

    // The model: RGBA, alpha 0 where nothing is drawn.
    std::vector<std::vector<std::array<uint8_t, 4>>> pages;
    std::vector<std::array<uint8_t, 4>> canvas(kScreenW * kScreenH, {0, 0, 0, 0});
    std::vector<std::array<uint8_t, 4>> saved;
    const GifFixtureFrame* last = nullptr;
    for (const GifFixtureFrame& frame : frames) {
        if (last != nullptr && last->disposal == 2) {
            for (int y = last->top; y < last->top + last->height; ++y) {
                for (int x = last->left; x < last->left + last->width; ++x) {
                    canvas[y * kScreenW + x] = {0, 0, 0, 0};
                }
            }
        } else if (last != nullptr && last->disposal == 3) {
            canvas = saved;
        }
        if (frame.disposal == 3) saved = canvas;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t index = frame.pixels[y * frame.width + x];
                if (index == frame.transparent) continue;
                const Bytes& table = frame.localRgb.empty() ? global : frame.localRgb;
                canvas[(frame.top + y) * kScreenW + frame.left + x] = {
                    table[3 * index], table[3 * index + 1], table[3 * index + 2], 255};
            }
        }
        pages.push_back(canvas);
        last = &frame;
    }

    const struct {
        const char* background;
        Rgb under;
        bool tableKept;  // the background colour is in the table, so every page is its indices
    } backgrounds[] = {{"000000", {0, 0, 0}, true}, {"808080", {128, 128, 128}, false}};
    for (const auto& b : backgrounds) {
        SCOPED_TRACE(b.background);
        const std::string flc = dir.path("dots.flc");
        const ToolRun made = RunFlic({"create", flc, gif, "--background", b.background});
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string out = dir.path(std::string("pages-") + b.background);
        ASSERT_EQ(RunFlic({"export", flc, out}).status, 0);
        for (size_t p = 0; p < pages.size(); ++p) {
            char name[32];
            std::snprintf(name, sizeof(name), "/page-%04zu.png", p + 1);
            const PalettisedPng png = ReadPalettisedPng(out + name);
            ASSERT_TRUE(png.ok) << name;
            // Until the first frame with its own table, every pixel is its index in the global
            // table (later, pixels drawn in one table and shown under another are reduced).
            if (b.tableKept && p < 4) {
                EXPECT_TRUE(std::equal(global.begin(), global.end(), png.paletteRgb.begin()))
                    << "page " << p + 1;
            }
            int wrong = 0;
            for (size_t i = 0; i < pages[p].size(); ++i) {
                const auto& m = pages[p][i];
                const Rgb want = m[3] == 0 ? b.under : Rgb{m[0], m[1], m[2]};
                const uint8_t* c = &png.paletteRgb[3 * png.pixels[i]];
                wrong += Rgb{c[0], c[1], c[2]} == want ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0) << "page " << p + 1;
        }
    }
}

}  // namespace
}  // namespace flictools
