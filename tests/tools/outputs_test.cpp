// Files the tool writes: whole or not at all, never over what they must not replace, and
// transparency laid over one background for every kind of image.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// Runs the flic tool on sample files and small made-up images in a temporary folder, and checks
// what it leaves on disk as well as its exit status and message. The refusal tests compare folder
// listings or file bytes with what was there before, so a stray temporary file, a folder made by
// mistake or a changed byte fails them. Names returns those listings sorted, because directory
// iteration has no fixed order. The last test goes full circle: create writes a FLIC, export turns
// it back into a PNG, and the colours are read from there.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FlicOutputs, ExportRefusesAFolderWithAnotherExportUnlessForced) {
    TempDir dir;
    const std::string out = dir.path("out");
    ASSERT_EQ(RunFlic({"export", SamplePath("animpro_ANN2.FLI"), out}).status, 0);
    ASSERT_EQ(Names(out).size(), 19u);
    // Not a page, so it must outlive even a forced export. With it the folder holds 19 + 1 = 20
    // entries.
    flictest::WriteFileBytes(out + "/notes.txt", {'k', 'e', 'e', 'p'});

    // Written here, these five pages would take the names page-0001 to page-0005 and leave 0006 to
    // 0019 of the other animation beside them, a mix that looks like one export.
    const ToolRun refused =
        RunFlic({"export", SamplePath("pillow_2422.flc"), out, "--pages", "1-5"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, "holds 19 page files")) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "--force")) << refused.output;
    // Still 19 pages and the notes, so nothing was deleted before the refusal.
    EXPECT_EQ(Names(out).size(), 20u);

    const ToolRun forced =
        RunFlic({"export", SamplePath("pillow_2422.flc"), out, "--pages", "1-5", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.output;
    // Only the new pages and the file that was not a page are left.
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"notes.txt", "page-0001.png", "page-0002.png",
                                        "page-0003.png", "page-0004.png", "page-0005.png"}));
}

TEST(FlicOutputs, ImageNamesAreNotMadeFoldersAndFlicFilesAreNotOverwritten) {
    TempDir dir;
    const std::string flc = dir.path("keep.flc");
    std::filesystem::copy_file(SamplePath("pillow_2422.flc"), flc);
    const flictest::Bytes before = flictest::ReadFileBytes(flc);
    // Status 2 is expected where the output's name is wrong in itself, status 1 where the file
    // already there stands in the way. OUT.PNG shows that the case of the extension does not
    // matter.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"export", flc, dir.path("out.gif")}, 2, "has an image file's name"},
        {{"export", flc, dir.path("OUT.PNG")}, 2, "has an image file's name"},
        {{"stamp", flc, flc}, 1, "is the input file"},
        {{"stamp", SamplePath("pillow_2422.flc"), flc}, 1, "is a FLIC file; not overwritten"},
        {{"sheet", SamplePath("pillow_2422.flc"), flc}, 1, "is a FLIC file; not overwritten"},
        {{"gif", SamplePath("pillow_2422.flc"), flc}, 1, "is a FLIC file; not overwritten"},
    };
    // The output named where an image was meant: the image is kept.
    const std::string image = dir.path("image.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    const flictest::Bytes imageBytes = flictest::ReadFileBytes(image);
    // create takes its output first and convert takes it last, so image.png is the output in all
    // three. In the first it is the input as well.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"create", image, image},
          std::vector<std::string>{"create", image, SamplePath("pillow_2422.flc")},
          std::vector<std::string>{"convert", flc, image}}) {
        const ToolRun run = RunFlic(args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, "not replaced")) << run.output;
    }
    EXPECT_EQ(flictest::ReadFileBytes(image), imageBytes);
    // The listing at the end expects keep.flc alone.
    std::filesystem::remove(image);
    for (const auto& c : cases) {
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
    EXPECT_EQ(flictest::ReadFileBytes(flc), before);
    // Also shows that the refused exports made no folder called out.gif or OUT.PNG.
    EXPECT_EQ(Names(dir.path("")), std::vector<std::string>{"keep.flc"});
}

TEST(FlicOutputs, AFailedCreateLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string flc = dir.path("anim.flc");
    std::filesystem::copy_file(SamplePath("pillow_2422.flc"), flc);
    const flictest::Bytes before = flictest::ReadFileBytes(flc);
    const std::string good = dir.path("good.png");
    WritePalettisedPngFile(good, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    const std::string bad = dir.path("bad.png");
    flictest::WriteFileBytes(bad, {'n', 'o'});
    // The unreadable image comes last, so two usable pages precede the failure and the old file is
    // at risk if output is written straight over it.
    const ToolRun run = RunFlic({"create", flc, good, good, bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.output, flc + " not written")) << run.output;
    EXPECT_EQ(flictest::ReadFileBytes(flc), before);
    EXPECT_EQ(Names(dir.path("")), (std::vector<std::string>{"anim.flc", "bad.png", "good.png"}));

    // A whole new file replaces the old one, with a note.
    const ToolRun replaced = RunFlic({"create", flc, good});
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    EXPECT_TRUE(Contains(replaced.output, "note: replaced the existing " + flc)) << replaced.output;
    EXPECT_EQ(Names(dir.path("")), (std::vector<std::string>{"anim.flc", "bad.png", "good.png"}));
}

TEST(FlicOutputs, TransparencyIsLaidOverOneBackgroundForEveryKindOfImage) {
    // Pixel 0 opaque red, pixel 1 fully transparent, pixel 2 half transparent blue.
    TempDir dir;
    const std::string rgba = dir.path("rgba.png");
    // The 9, 9, 9 under alpha 0 must not show in any result; it would if the alpha were ignored.
    WriteTrueColourPngFile(rgba, 3, 1, Bytes{255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 128}, "RGBA");
    const std::string palette = dir.path("palette.png");
    // The same three pixels as palette indices. The last argument gives the alpha of each palette
    // entry.
    WritePalettisedPngFile(palette, 3, 1, Bytes{0, 1, 2}, Bytes{255, 0, 0, 9, 9, 9, 0, 0, 255}, 3,
                           Bytes{255, 0, 128});
    using Rgb = std::array<uint8_t, 3>;
    // The expected channels are (colour * alpha + background * (255 - alpha)) / 255. Half
    // transparent blue over white has red (0 * 128 + 255 * 127) / 255 = 127 and blue 255; over
    // green it has green 127 and blue 128. Without the option the background is black.
    const struct {
        std::vector<std::string> background;
        std::array<Rgb, 3> expected;
    } cases[] = {
        {{}, {Rgb{255, 0, 0}, Rgb{0, 0, 0}, Rgb{0, 0, 128}}},
        {{"--background", "FFFFFF"}, {Rgb{255, 0, 0}, Rgb{255, 255, 255}, Rgb{127, 127, 255}}},
        {{"--background", "#00ff00"}, {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 127, 128}}},
    };
    for (const auto& c : cases) {
        for (const std::string& image : {rgba, palette}) {
            SCOPED_TRACE(image + (c.background.empty() ? "" : " " + c.background[1]));
            const std::string flc = dir.path("t.flc");
            std::vector<std::string> args = {"create", flc, image};
            args.insert(args.end(), c.background.begin(), c.background.end());
            const ToolRun run = RunFlic(args);
            ASSERT_EQ(run.status, 0) << run.output;
            const std::string out = dir.path("t");
            // The same folder serves every round, and export refuses one that holds another
            // export. The FLIC file needs no removal, as create replaces it.
            std::filesystem::remove_all(out);
            ASSERT_EQ(RunFlic({"export", flc, out}).status, 0);
            const PalettisedPng png = ReadPalettisedPng(out + "/page-0001.png");
            ASSERT_TRUE(png.ok);
            for (int i = 0; i < 3; ++i) {
                // Looked up through the palette, so the test does not depend on which index the
                // tool gives a colour.
                const uint8_t* got = &png.paletteRgb[3 * png.pixels[i]];
                EXPECT_EQ((Rgb{got[0], got[1], got[2]}), c.expected[i]) << "pixel " << i;
            }
        }
    }
    const ToolRun bad = RunFlic({"create", dir.path("t.flc"), rgba, "--background", "red"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.output, "RRGGBB")) << bad.output;
}

}  // namespace
}  // namespace flictools
