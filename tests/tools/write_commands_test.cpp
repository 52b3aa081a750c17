// create, append, insert, replace and delete, checked against a list of the pictures the
// animation should hold, and the true-colour and differently sized images they accept.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

// Sixteen by eight makes 128 pixels a page. ExpectPages holds every exported page to this size, so
// a page that goes into a model must have it too; images of other sizes are passed to WritePage
// with their own width and height.
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

// One expected picture in the form ReadPalettisedPng gives back, so the two can be compared byte
// for byte. The comparison is by index and palette, not by resulting colour: a command that
// renumbered the palette would fail here even if the picture looked the same.
struct Page {
    Bytes pixels;      // kWidth x kHeight indices
    Bytes paletteRgb;  // 768 bytes, zero past the image's own entries
};

// A palettised picture of `entries` colours that differs from seed to seed.
Page MakePage(uint32_t seed, int entries, uint32_t width = kWidth, uint32_t height = kHeight) {
    Page page;
    page.paletteRgb.assign(768, 0);
    // The sequence depends on the seed alone and unsigned overflow wraps by definition, so a seed
    // gives the same page on every run and a failing step can be repeated.
    uint32_t state = seed * 2654435761u + 12345u;
    // The upper 16 bits are used because the low bits of such a generator repeat quickly: with an
    // odd multiplier and increment the lowest bit merely alternates, which would show as a pattern
    // after the modulo below.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    // `entries` may be at most 256, since 3 * 256 fills the 768 bytes. With 4 entries only the
    // first 12 bytes are drawn and the rest stay zero, as an exported palette is expected to have
    // them.
    for (int i = 0; i < 3 * entries; ++i) page.paletteRgb[i] = static_cast<uint8_t>(next());
    page.pixels.resize(static_cast<size_t>(width) * height);
    // The modulo keeps each index below `entries`, so no pixel refers to a colour that the written
    // PNG lacks.
    for (uint8_t& p : page.pixels) p = static_cast<uint8_t>(next() % entries);
    return page;
}

// Width and height must be those `page.pixels` was made for, and `entries` the count its indices
// stay below. The returned path can go straight into a command line.
std::string WritePage(const TempDir& dir, const std::string& name, const Page& page, int entries,
                      uint32_t width = kWidth, uint32_t height = kHeight) {
    const std::string path = dir.path(name);
    WritePalettisedPngFile(path, width, height, page.pixels, page.paletteRgb, entries);
    return path;
}

// Exports the animation and compares every page with the model.
void ExpectPages(const TempDir& dir, const std::string& animation, const std::vector<Page>& model) {
    const std::string out = dir.path("export");
    // The folder is used again by each call in a test. A page left from a longer animation would
    // otherwise fail the check at the end that nothing follows the last page.
    std::filesystem::remove_all(out);
    const ToolRun run = RunFlic({"export", animation, out});
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next step.
    ASSERT_EQ(run.status, 0) << run.output;
    const ToolRun check = RunFlic({"check", animation});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(Contains(check.output, std::to_string(model.size()) + " page")) << check.output;
    for (size_t i = 0; i < model.size(); ++i) {
        char name[32];
        // File names count from 1 with four digits, while the model counts from 0: model[0] is
        // compared with page-0001.png.
        std::snprintf(name, sizeof(name), "/page-%04zu.png", i + 1);
        const PalettisedPng png = ReadPalettisedPng(out + name);
        ASSERT_TRUE(png.ok) << name;
        EXPECT_EQ(png.width, kWidth);
        EXPECT_EQ(png.height, kHeight);
        EXPECT_EQ(png.pixels, model[i].pixels) << "page " << i + 1;
        EXPECT_EQ(png.paletteRgb, model[i].paletteRgb) << "page " << i + 1;
    }
    // The loop above cannot notice surplus pages, so the name after the last one must not exist:
    // for a model of 3 pages that is page-0004.png.
    char past[32];
    std::snprintf(past, sizeof(past), "/page-%04zu.png", model.size() + 1);
    EXPECT_FALSE(std::filesystem::exists(out + past));
}

// Runs each editing command on one file and does the same edit to a vector of pages, then exports
// the file and compares all of it. The steps build on each other, so a change to one step changes
// what the page numbers of the later ones mean.
TEST(FlicWrite, EditsKeepEveryPictureTheModelSays) {
    TempDir dir;
    const std::string animation = dir.path("anim.flc");
    std::vector<Page> images;
    std::vector<std::string> files;
    for (uint32_t k = 0; k < 9; ++k) {
        // The palettes grow from 4 colours for k = 0 to 164 for k = 8, so neighbouring pages
        // differ in palette size as well as in pixels. The same count must be given to WritePage,
        // or the file would not match the model.
        images.push_back(MakePage(k + 1, 4 + static_cast<int>(k) * 20));
        files.push_back(WritePage(dir, "img" + std::to_string(k) + ".png", images.back(),
                                  4 + static_cast<int>(k) * 20));
    }
    // A page close to the one before it, so that appending it stores a small delta.
    Page nearC = images[2];
    // Image 2 has 4 + 2 * 20 = 44 colours. Adding one modulo 44 changes the index in every case
    // and keeps it in range: 43 becomes 0.
    nearC.pixels[5] = static_cast<uint8_t>((nearC.pixels[5] + 1) % 44);
    const std::string nearCFile = WritePage(dir, "nearC.png", nearC, 44);

    const ToolRun created =
        // Each page keeps its own palette and indices, as the model holds them.
        RunFlic({"create", animation, files[0], files[1], files[2], "--speed", "70", "--palette",
                 "per-frame"});
    ASSERT_EQ(created.status, 0) << created.output;
    std::vector<Page> model = {images[0], images[1], images[2]};
    ExpectPages(dir, animation, model);
    const ToolRun info = RunFlic({"info", animation});
    EXPECT_TRUE(Contains(info.output, "delay        70 ms")) << info.output;
    EXPECT_TRUE(Contains(info.output, "pages        3")) << info.output;

    // Commands number pages from 1 and the vector from 0, so "replace 3" is m[2]. Writing N for
    // nearC, the model goes from 0 1 2 to 0 1 2 N, 0 3 1 2 N, 0 3 4 2 N, 0 3 4 2 5, 6 0 3 4 2 5, 6
    // 0 3 4 2 5 7, 0 3 4 2 5 7, 0 3 2 5 7, 0 3 2 5 and 0 3 2 5 8. Inserting at 7 with six pages
    // present is the allowed position just past the end, hence push_back; deleting 5 of five takes
    // the last page.
    const struct {
        std::vector<std::string> args;
        void (*apply)(std::vector<Page>&, const Page&);
        const Page* page;
    } steps[] = {
        {{"append", animation, nearCFile},
         [](std::vector<Page>& m, const Page& p) { m.push_back(p); },
         &nearC},
        {{"insert", animation, "2", files[3]},
         [](std::vector<Page>& m, const Page& p) { m.insert(m.begin() + 1, p); },
         &images[3]},
        {{"replace", animation, "3", files[4]},
         [](std::vector<Page>& m, const Page& p) { m[2] = p; },
         &images[4]},
        {{"replace", animation, "5", files[5]},
         [](std::vector<Page>& m, const Page& p) { m[4] = p; },
         &images[5]},
        {{"insert", animation, "1", files[6]},
         [](std::vector<Page>& m, const Page& p) { m.insert(m.begin(), p); },
         &images[6]},
        {{"insert", animation, "7", files[7]},
         [](std::vector<Page>& m, const Page& p) { m.push_back(p); },
         &images[7]},
        {{"delete", animation, "1"},
         [](std::vector<Page>& m, const Page&) { m.erase(m.begin()); },
         nullptr},
        {{"delete", animation, "3"},
         [](std::vector<Page>& m, const Page&) { m.erase(m.begin() + 2); },
         nullptr},
        {{"delete", animation, "5"},
         [](std::vector<Page>& m, const Page&) { m.pop_back(); },
         nullptr},
        {{"append", animation, files[8]},
         [](std::vector<Page>& m, const Page& p) { m.push_back(p); },
         &images[8]},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args[0] + " " + step.args[2]);
        const ToolRun run = RunFlic(step.args);
        ASSERT_EQ(run.status, 0) << run.output;
        // Deletions have no picture, so their null pointer is replaced by an empty page that their
        // lambdas ignore. The model is changed only after the command has succeeded.
        step.apply(model, step.page ? *step.page : Page{});
        ExpectPages(dir, animation, model);
    }
}

// A stamp belongs to the first page: it goes when another page takes that place without --stamp,
// and comes back when page 1 is replaced with --stamp.
TEST(FlicWrite, StampFollowsPageOne) {
    TempDir dir;
    const std::string animation = dir.path("stamped.flc");
    const Page first = MakePage(11, 200);
    const Page second = MakePage(12, 30);
    const std::string firstFile = WritePage(dir, "first.png", first, 200);
    const std::string secondFile = WritePage(dir, "second.png", second, 30);
    const std::string stamp = dir.path("stamp.png");

    ASSERT_EQ(
        RunFlic({"create", animation, firstFile, secondFile, "--stamp", "--palette", "per-frame"})
            .status,
        0);
    ToolRun run = RunFlic({"stamp", animation, stamp});
    ASSERT_EQ(run.status, 0) << run.output;
    const PalettisedPng png = ReadPalettisedPng(stamp);
    EXPECT_EQ(png.width, kWidth);  // small enough to keep its size
    EXPECT_EQ(png.height, kHeight);
    EXPECT_EQ(png.entries, 216);

    // The old first page loses its stamp when a page goes in front of it.
    ASSERT_EQ(RunFlic({"insert", animation, "1", secondFile}).status, 0);
    run = RunFlic({"stamp", animation, stamp});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, "no postage stamp in the first frame")) << run.output;

    run = RunFlic({"replace", animation, "1", firstFile, "--stamp"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(RunFlic({"stamp", animation, stamp}).status, 0);
    // The insertion made the order second, first, second; replacing page 1 then gives first,
    // first, second. This shows that the stamp work left the pictures themselves alone.
    ExpectPages(dir, animation, {first, first, second});

    // Asking for a stamp on a later page is not an error: the command succeeds and explains in its
    // output that the option concerns page 1.
    run = RunFlic({"replace", animation, "2", secondFile, "--stamp"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "--stamp only gives page 1")) << run.output;
}

TEST(FlicWrite, CreateReplacesAnExistingFileAndSaysSo) {
    TempDir dir;
    const std::string animation = dir.path("again.flc");
    const Page a = MakePage(21, 8);
    const Page b = MakePage(22, 8);
    const std::string aFile = WritePage(dir, "a.png", a, 8);
    const std::string bFile = WritePage(dir, "b.png", b, 8);
    // The old file has three pages and the new one a single page, so that anything kept from the
    // old file would show as a wrong page count.
    ASSERT_EQ(RunFlic({"create", animation, aFile, aFile, aFile}).status, 0);
    const ToolRun run = RunFlic({"create", animation, bFile});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "note: replaced the existing " + animation)) << run.output;
    ExpectPages(dir, animation, {b});
}

// Each case must exit with status 1 and name the file at fault, which is the animation for a bad
// page number and the image for an unreadable picture. All cases on three.flc share one copy,
// whose bytes are compared at the end.
TEST(FlicWrite, RefusalsNameTheFileAndChangeNothing) {
    TempDir dir;
    const std::string animation = dir.path("three.flc");
    const Page a = MakePage(31, 8);
    const std::string aFile = WritePage(dir, "a.png", a, 8);
    ASSERT_EQ(RunFlic({"create", animation, aFile, aFile, aFile}).status, 0);
    const flictest::Bytes before = flictest::ReadFileBytes(animation);
    const std::string fli = dir.path("copy.fli");
    std::filesystem::copy_file(flictest::SamplePath("animpro_ANN2.FLI"), fli);
    const std::string text = dir.path("notes.png");
    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the file and not from its extension.
    flictest::WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o'});

    // With three pages, replace and delete accept 1 to 3 and insert accepts 1 to 4, so 4 and 5 are
    // the first numbers refused. The create case puts a good image before the bad one: the
    // existing animation must survive even though the first image could be read.
    const struct {
        std::vector<std::string> args;
        std::string names;
        const char* says;
    } cases[] = {
        {{"append", dir.path("none.flc"), aFile}, dir.path("none.flc"), "no such file"},
        {{"append", animation, text}, text, "not a PNG or GIF file"},
        {{"append", animation, dir.path("gone.png")}, dir.path("gone.png"), "no such file"},
        {{"replace", animation, "4", aFile}, animation, "has 3 pages"},
        {{"insert", animation, "5", aFile}, animation, "has 3 pages"},
        {{"delete", animation, "4"}, animation, "there is no page 4"},
        {{"insert", fli, "99", aFile}, fli, "has 19 pages"},
        {{"create", animation, aFile, text}, text, "not a PNG or GIF file"},
        {{"create", animation, "-"}, "-", "images are read from files, not from standard input"},
        {{"append", animation, "-"}, "-", "images are read from files, not from standard input"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, "flic: " + c.names + ": ")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    EXPECT_EQ(flictest::ReadFileBytes(animation), before);
}

// Six colours at most fit easily into one palette, so create has no need to reduce anything and
// the exported colours must equal the source exactly.
TEST(FlicWrite, TrueColourImagesOfFewColoursKeepThemExactly) {
    // Five colours; the fourth pixel of each row is fully transparent in the RGBA case and
    // must come out black.
    const uint8_t colours[5][3] = {
        {250, 10, 10}, {10, 240, 20}, {0, 0, 230}, {128, 128, 128}, {255, 255, 0}};
    const struct {
        const char* kind;
        size_t channels;
    } cases[] = {{"RGB", 3}, {"RGBA", 4}, {"grey", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        Bytes samples;
        std::vector<std::array<uint8_t, 3>> expected;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // The colour index moves on by one with each column and row, so each row starts
                // one colour later. Pixel x = 3, y = 0 takes colours[3], the grey 128; in the RGBA
                // case it is clear, so black is expected instead.
                const uint8_t* colour = colours[(x + y) % 5];
                const bool clear = c.channels == 4 && x == 3;
                if (c.channels == 1) {
                    // Grey images carry one sample a pixel, the first component of the colour,
                    // which is expected back in all three channels: {0, 0, 230} becomes black.
                    samples.push_back(colour[0]);
                    expected.push_back({colour[0], colour[0], colour[0]});
                    continue;
                }
                samples.insert(samples.end(), colour, colour + 3);
                if (c.channels == 4) samples.push_back(clear ? 0 : 255);
                expected.push_back(clear ? std::array<uint8_t, 3>{0, 0, 0}
                                         : std::array<uint8_t, 3>{colour[0], colour[1], colour[2]});
            }
        }
        const std::string image = dir.path("true.png");
        WriteTrueColourPngFile(image, kWidth, kHeight, samples, c.kind);
        const std::string animation = dir.path("true.flc");
        const ToolRun run = RunFlic({"create", animation, image});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "1 kept its colours exactly")) << run.output;

        const std::string out = dir.path("out");
        ASSERT_EQ(RunFlic({"export", animation, out}).status, 0);
        const PalettisedPng png = ReadPalettisedPng(out + "/page-0001.png");
        ASSERT_TRUE(png.ok);
        for (size_t i = 0; i < expected.size(); ++i) {
            // The tool may order the palette as it likes, so each pixel is looked up and its
            // colour compared, not its index.
            const uint8_t* got = &png.paletteRgb[3 * png.pixels[i]];
            // The extra parentheses keep the commas inside the braces from being taken as
            // separators of macro arguments.
            ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), expected[i]) << i;
        }
    }
}

TEST(FlicWrite, TrueColourImagesOfManyColoursAreReducedWithLibimagequant) {
    TempDir dir;
    constexpr uint32_t kSide = 32;  // 1024 colours, one a pixel
    Bytes samples;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Red gives x and green gives y, so no two pixels share a colour; x = 5, y = 3 is (40,
            // 24, 48). The largest value is 31 * 8 = 248, which fits a byte. With 1024 colours an
            // exact palette of 256 is impossible.
            samples.insert(samples.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8),
                                           static_cast<uint8_t>((x ^ y) * 8)});
        }
    }
    const std::string image = dir.path("many.png");
    WriteTrueColourPngFile(image, kSide, kSide, samples, "RGB");
    // One image: reduced on its own or with the others, it gets one palette of 256 colours.
    const struct {
        const char* palette;
        const char* says;
    } cases[] = {
        {"per-frame", "1 reduced with libimagequant"},
        {"shared", "reduced together to one palette of 256 colours with libimagequant"},
    };
    for (const auto& c : cases) {
        const ToolRun run =
            RunFlic({"create", dir.path("many.flc"), image, "--palette", c.palette});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
}

// The small image has a single colour, so its scaled page must have that colour everywhere,
// whatever way of scaling is used.
TEST(FlicWrite, AnImageOfAnotherSizeIsScaledByTheModuleWithANote) {
    TempDir dir;
    const Page big = MakePage(41, 16);
    Page small;
    small.paletteRgb.assign(768, 0);
    // Entry 3 starts at byte 3 * 3 = 9 of the palette.
    small.paletteRgb[9] = 200;  // entry 3 is the only colour used
    small.paletteRgb[10] = 40;
    small.paletteRgb[11] = 90;
    small.pixels.assign(8 * 4, 3);
    const std::string bigFile = WritePage(dir, "big.png", big, 16);
    const std::string smallFile = WritePage(dir, "small.png", small, 4, 8, 4);
    const std::string animation = dir.path("sizes.flc");

    // The first image fixes the animation at 16 x 8; the 8 x 4 one appended next is the one that
    // has to be scaled.
    ASSERT_EQ(RunFlic({"create", animation, bigFile}).status, 0);
    const ToolRun run = RunFlic({"append", animation, smallFile});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, smallFile + " is 8 x 4, the animation is 16 x 8"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "scales it")) << run.output;

    const std::string out = dir.path("out");
    ASSERT_EQ(RunFlic({"export", animation, out}).status, 0);
    const PalettisedPng png = ReadPalettisedPng(out + "/page-0002.png");
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, kWidth);
    ASSERT_EQ(png.height, kHeight);
    for (uint8_t index : png.pixels) {
        ASSERT_EQ(png.paletteRgb[3 * index], 200);
        ASSERT_EQ(png.paletteRgb[3 * index + 1], 40);
        ASSERT_EQ(png.paletteRgb[3 * index + 2], 90);
    }
}

}  // namespace
}  // namespace flictools
