// --transparent: a palette index shown as nothing in the GIFs, WebPs and PNGs made of pages,
// and create's mapping of fully transparent input pixels to a colour or index of one's choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 4;
// Entry 0 is the key colour, 1 red, 2 green.
const Bytes kPalette = {10, 20, 30, 255, 0, 0, 0, 255, 0};

// Page `k` of a sprite moving right over the key colour, with a green pixel that stays.
Bytes SpritePage(uint32_t k) {
    Bytes pixels(kWidth * kHeight, 0);
    for (uint32_t y = 1; y < 3; ++y) {
        for (uint32_t x = 2 * k; x < 2 * k + 2; ++x) pixels[y * kWidth + x] = 1;
    }
    pixels[kWidth * kHeight - 1] = 2;
    return pixels;
}

// The page as RGBA with index 0 showing nothing (and 0 under it).
Bytes KeyedRgba(const Bytes& pixels) {
    Bytes rgba;
    for (const uint8_t p : pixels) {
        if (p == 0) {
            rgba.insert(rgba.end(), {0, 0, 0, 0});
        } else {
            rgba.insert(rgba.end(),
                        {kPalette[3 * p], kPalette[3 * p + 1], kPalette[3 * p + 2], 255});
        }
    }
    return rgba;
}

std::string MakeSpriteAnimation(const TempDir& dir, std::vector<Bytes>* pages) {
    std::vector<std::string> create = {"create", dir.path("sprite.flc")};
    for (uint32_t k = 0; k < 3; ++k) {
        pages->push_back(SpritePage(k));
        const std::string png = dir.path("sprite-" + std::to_string(k) + ".png");
        WritePalettisedPngFile(png, kWidth, kHeight, pages->back(), kPalette, 3);
        create.push_back(png);
    }
    EXPECT_EQ(RunFlic(create).status, 0);
    return dir.path("sprite.flc");
}

TEST(FlicTransparent, AnIndexShowsNothingInEveryImageMadeOfPages) {
    TempDir dir;
    std::vector<Bytes> pages;
    const std::string flc = MakeSpriteAnimation(dir, &pages);
    std::vector<std::string> expected;
    for (const Bytes& p : pages) expected.push_back(flictest::MD5Hex(KeyedRgba(p)));

    // GIF: where the sprite leaves, its pixels must be cleared, which only clearing the
    // frame's rectangle when the next is drawn does.
    const std::string gif = dir.path("sprite.gif");
    ASSERT_EQ(RunFlic({"gif", flc, gif, "--transparent", "0"}).status, 0);
    const GifContents contents = ReadGifFile(gif);
    ASSERT_TRUE(contents.ok);
    std::vector<std::string> composed;
    for (const Bytes& shown : ComposeGifFrames(contents)) {
        Bytes zeroed = shown;
        for (size_t i = 0; i < zeroed.size(); i += 4) {
            if (zeroed[i + 3] == 0) zeroed[i] = zeroed[i + 1] = zeroed[i + 2] = 0;
        }
        composed.push_back(flictest::MD5Hex(zeroed));
    }
    EXPECT_EQ(composed, expected);
    EXPECT_EQ(contents.frames[0].disposal, 2);
    EXPECT_EQ(PillowFrameMd5s(gif, "RGBA"), expected) << "Pillow";

    const std::string webp = dir.path("sprite.webp");
    ASSERT_EQ(RunFlic({"webp", flc, webp, "--transparent", "0"}).status, 0);
    EXPECT_EQ(PillowFrameMd5s(webp, "RGBA"), expected) << "WebP";

    const std::string out = dir.path("pages");
    ASSERT_EQ(RunFlic({"export", flc, out, "--transparent", "0"}).status, 0);
    for (size_t k = 0; k < pages.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04zu.png", k + 1);
        EXPECT_EQ(PillowFrameMd5s(out + name, "RGBA"), std::vector<std::string>{expected[k]})
            << name;
    }

    // Thumbnails at the page's own size: as many clear sheet pixels as clear page pixels.
    const std::string sheet = dir.path("sheet.png");
    ASSERT_EQ(RunFlic({"sheet", flc, sheet, "--transparent", "0", "--width", "8"}).status, 0);
    size_t clear = 0;
    for (const Bytes& p : pages) clear += static_cast<size_t>(std::count(p.begin(), p.end(), 0));
    const ToolRun counted = RunShellStdout(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
        "print(list(Image.open(sys.argv[1]).convert(\"RGBA\").getdata(3)).count(0))' '" +
        sheet + "'");
    EXPECT_EQ(counted.output, std::to_string(clear) + "\n");

    // Without the option nothing is transparent.
    ASSERT_EQ(RunFlic({"gif", flc, gif}).status, 0);
    for (const Bytes& shown : ComposeGifFrames(ReadGifFile(gif))) {
        for (size_t i = 3; i < shown.size(); i += 4) ASSERT_EQ(shown[i], 255);
    }
}

TEST(FlicTransparent, CreateGivesTransparentPixelsTheKeyAndSaysWhichIndex) {
    // An RGBA picture: a red square in a clear field, and one half-transparent pixel that is
    // still laid over the background.
    TempDir dir;
    Bytes rgba;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool square = x >= 2 && x < 5 && y >= 1 && y < 3;
            rgba.insert(rgba.end(), {255, 0, 0, static_cast<uint8_t>(square ? 255 : 0)});
        }
    }
    rgba[3] = 128;  // pixel 0 half red over the background
    const std::string png = dir.path("clear.png");
    WriteTrueColourPngFile(png, kWidth, kHeight, rgba, "RGBA");
    // A palettised picture whose entry 1 is transparent (tRNS), and which uses entry 5.
    const Bytes indexed = {0, 1, 1, 5, 0, 1, 1, 5, 0, 0, 0, 0, 1, 1, 1, 1,
                           5, 5, 5, 5, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    Bytes palette(18, 0);
    palette[17] = 200;  // entry 5 blue
    const std::string keyed = dir.path("keyed.png");
    WritePalettisedPngFile(keyed, kWidth, kHeight, indexed, palette, 6, Bytes{255, 0});

    // A GIF frame with transparent pixels over nothing: index 0 transparent.
    GifFixtureFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels = indexed;
    for (uint8_t& p : frame.pixels) p = p == 1 ? 0 : 2;
    frame.transparent = 0;
    const std::string holey = dir.path("holey.gif");
    WriteGifFile(holey, kWidth, kHeight, Bytes{0, 0, 0, 9, 9, 9, 80, 90, 100, 1, 1, 1}, {frame});
    Bytes rgbaClear, indexedClear;
    for (size_t i = 0; i < indexed.size(); ++i) {
        rgbaClear.push_back(rgba[4 * i + 3] == 0);
        indexedClear.push_back(indexed[i] == 1);
    }

    const struct {
        std::string image;
        const Bytes& clear;
        std::string key;
        int index;  // the entry transparent pixels get
        std::array<uint8_t, 3> colour;
        bool shared;  // the key is a colour the picture shows, which becomes the key too
    } cases[] = {
        {png, rgbaClear, "00FF00", -1, {0, 255, 0}, false},
        {png, rgbaClear, "#0000FF", -1, {0, 0, 255}, false},
        {png, rgbaClear, "7", 7, {0, 0, 0}, false},
        {keyed, indexedClear, "5", 5, {0, 0, 0}, false},  // entry 5's own pixels move elsewhere
        {keyed, indexedClear, "0000C8", 5, {0, 0, 200}, true},  // the picture's own colour
        {holey, indexedClear, "FF00FF", -1, {255, 0, 255}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + " " + c.key);
        const std::string flc = dir.path("keyed.flc");
        const ToolRun run = RunFlic({"create", flc, c.image, "--transparent", c.key});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string out = dir.path("pages");
        std::filesystem::remove_all(out);
        ASSERT_EQ(RunFlic({"export", flc, out}).status, 0);
        const PalettisedPng page = ReadPalettisedPng(out + "/page-0001.png");
        ASSERT_TRUE(page.ok);
        int index = -1;
        for (size_t i = 0; i < page.pixels.size(); ++i) {
            const bool wasClear = c.clear[i] != 0;
            const uint8_t* colour = &page.paletteRgb[3 * page.pixels[i]];
            if (wasClear) {
                if (index < 0) index = page.pixels[i];
                EXPECT_EQ(page.pixels[i], index) << "pixel " << i;
                EXPECT_EQ((std::array<uint8_t, 3>{colour[0], colour[1], colour[2]}), c.colour);
            } else if (!c.shared) {
                EXPECT_NE(page.pixels[i], index) << "pixel " << i << " was not transparent";
            }
        }
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index);
        }
        EXPECT_TRUE(Contains(run.output, "palette index " + std::to_string(index))) << run.output;
        // The half-transparent pixel is half red over black.
        if (c.image == png) {
            EXPECT_EQ(page.paletteRgb[3 * page.pixels[0]], 128);
        }

        // Made transparent again, the page is the picture.
        const std::string gif = dir.path("keyed.gif");
        ASSERT_EQ(RunFlic({"gif", flc, gif, "--transparent", std::to_string(index)}).status, 0);
        const std::vector<std::string> shown = PillowFrameMd5s(gif, "RGBA");
        ASSERT_EQ(shown.size(), 1u);
        if (c.image == png) {
            Bytes picture = rgba;
            for (size_t i = 0; i < picture.size(); i += 4) {
                if (picture[i + 3] == 0) picture[i] = picture[i + 1] = picture[i + 2] = 0;
            }
            picture[0] = 128;  // as laid over black, and opaque
            picture[3] = 255;
            EXPECT_EQ(shown[0], flictest::MD5Hex(picture));
        }
    }

    // Wrong keys are refused.
    for (const char* wrong : {"256", "12345", "GG0000", "-1"}) {
        const ToolRun run = RunFlic({"create", dir.path("x.flc"), png, "--transparent", wrong});
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_TRUE(Contains(run.output, "--transparent wants a colour")) << run.output;
    }
}

}  // namespace
}  // namespace flictools
