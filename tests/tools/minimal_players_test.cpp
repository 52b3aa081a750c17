// Files written anew play in the tests' minimal players, which know only the chunks of the file's
// own type, as the players inside game engines do (FLC: COLOR_256, DELTA_FLC, BYTE_RUN, FLI_COPY,
// PSTAMP; FLI: COLOR_64, DELTA_FLI, BYTE_RUN, FLI_COPY), page for page as the module reads them,
// and their closing frame brings page 1 back. Every writer of the tool is played: create from
// PNGs and from a GIF, convert, pack and repair of every real sample (and repair of a file cut
// short), and the rewrites of FLI files by the edits; `--chunks any` files are the ones such a
// player refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// Colours compared in all 8 bits, or in the six an FLI file's COLOR_64 chunks keep.
constexpr int kEightBits = 0;
constexpr int kSixBits = 2;

Bytes Shifted(const Bytes& colours, int shift) {
    Bytes out = colours;
    for (uint8_t& c : out) c = static_cast<uint8_t>(c >> shift);
    return out;
}

// Every page of `file` as the module reads it, through the tool's export.
std::vector<ExpectedPage> ModulePages(const TempDir& dir, const std::string& file, int shift) {
    const std::string out = dir.path("export");
    std::filesystem::remove_all(out);
    const ToolRun run = RunFlic({"export", file, out, "-q"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<ExpectedPage> pages;
    for (int i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04d.png", i);
        if (!std::filesystem::exists(out + name)) break;
        const PalettisedPng png = ReadPalettisedPng(out + name);
        EXPECT_TRUE(png.ok) << name;
        pages.push_back(
            {flictest::MD5Hex(png.pixels), flictest::MD5Hex(Shifted(png.paletteRgb, shift))});
    }
    return pages;
}

// The minimal player of the file's type shows `pages`, then page 1 again when there is more
// than one page.
void ExpectPlays(const std::string& file, const std::vector<ExpectedPage>& pages, int shift,
                 bool fliColour256 = false) {
    ASSERT_FALSE(pages.empty());
    const MinimalPlay play = PlayMinimally(file, shift, fliColour256);
    ASSERT_TRUE(play.played) << play.refusal;
    ASSERT_EQ(play.frames.size(), pages.size() == 1 ? 1 : pages.size() + 1)
        << "the pages and the closing frame";
    for (size_t k = 0; k < play.frames.size(); ++k) {
        const ExpectedPage& page = k < pages.size() ? pages[k] : pages[0];
        const std::string what =
            k < pages.size() ? "page " + std::to_string(k + 1) : std::string("closing frame");
        EXPECT_EQ(play.frames[k].indexMd5, page.indexMd5) << what;
        EXPECT_EQ(play.frames[k].paletteMd5, page.paletteMd5) << what << "'s colours";
    }
}

void Flic(const std::vector<std::string>& args) {
    const ToolRun run = RunFlic(args);
    ASSERT_EQ(run.status, 0) << run.output;
}

bool IsFli(const std::string& file) {
    return Contains(RunFlic({"info", file}).output, "FLI animation");
}

TEST(MinimalPlayers, PlayEveryConvertPackAndRepairOfTheRealSamples) {
    TempDir dir;
    for (const auto& [name, expected] : ExpectedPages()) {
        SCOPED_TRACE(name);
        const std::string original = SamplePath(name);
        const bool fli = IsFli(original);
        // leather_example.flc is an FLI file whose colours come in COLOR_256 chunks: rewritten
        // as FLI, it keeps them so.
        const bool colour256 = fli && name == "leather_example.flc";
        const std::string flc = dir.path("converted.flc");
        Flic({"convert", original, flc, "-q"});
        ExpectPlays(flc, expected, kEightBits);

        const std::string packed = dir.path(fli ? "packed.fli" : "packed.flc");
        Flic({"pack", original, packed, "-q"});
        ExpectPlays(packed, expected, kEightBits, colour256);

        const std::string asFli = dir.path("converted.fli");
        if (RunFlic({"convert", original, asFli, "-q"}).status == 0) {
            ExpectPlays(asFli, ModulePages(dir, asFli, kSixBits), kSixBits, colour256);
        } else {
            EXPECT_FALSE(fli) << "an FLI file fits an FLI file";
        }

        // repair writes every page it reads, in the file's own type.
        const std::string repaired = dir.path(fli ? "repaired.fli" : "repaired.flc");
        Flic({"repair", original, repaired, "-q"});
        ExpectPlays(repaired, expected, kEightBits, colour256);
    }
    // And a file cut short: the pages before the cut.
    const flictest::Bytes whole = flictest::ReadFileBytes(SamplePath("pillow_2422.flc"));
    const std::string cut = dir.path("cut.flc");
    flictest::WriteFileBytes(cut,
                             flictest::Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    const std::string repaired = dir.path("repaired-cut.flc");
    ASSERT_EQ(RunFlic({"repair", cut, repaired, "-q"}).status, 0);
    ExpectPlays(repaired, ModulePages(dir, repaired, kEightBits), kEightBits);
}

// The sample whose changes are single bytes: with any chunk, its FLC copy takes DELTA_FLI, which
// the FLC player refuses, as the small players do; the standard set plays.
TEST(MinimalPlayers, RefuseTheChunksOfTheOtherTypeThatAnyChunksAllows) {
    TempDir dir;
    const std::string any = dir.path("any.flc");
    Flic({"convert", SamplePath("pillow_a.fli"), any, "--chunks", "any", "-q"});
    const MinimalPlay play = PlayMinimally(any, kEightBits);
    EXPECT_FALSE(play.played);
    EXPECT_TRUE(Contains(play.refusal, "chunk type 12 in a FLC file")) << play.refusal;
    const std::string standard = dir.path("standard.flc");
    Flic({"convert", SamplePath("pillow_a.fli"), standard, "--chunks", "standard", "-q"});
    EXPECT_TRUE(PlayMinimally(standard, kEightBits).played);
    EXPECT_LT(std::filesystem::file_size(any), std::filesystem::file_size(standard));
}

// "p3.png" from "p", 3 and ".png", built in steps: GCC 12 at -O3 takes "p" + a temporary for an
// overlapping copy.
std::string NumberedName(const char* stem, size_t k, const char* extension) {
    std::string name = stem;
    name += std::to_string(k);
    name += extension;
    return name;
}

struct MadePage {
    Bytes pixels;
    Bytes palette;
};

// Pages that change whole, in a few pixels, in runs, and in colours, so that every frame kind is
// written: whole pictures, deltas of single bytes and of runs, palette changes, unchanged pages.
std::vector<MadePage> MakePages(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    auto random = [&] {
        MadePage page;
        page.pixels.resize(static_cast<size_t>(width) * height);
        for (uint8_t& p : page.pixels) p = static_cast<uint8_t>(rng() % 7);
        page.palette.resize(768);
        for (uint8_t& c : page.palette) c = static_cast<uint8_t>(rng());
        return page;
    };
    std::vector<MadePage> pages = {random()};
    auto changed = [&](int pixels, bool colours) {
        MadePage page = pages.back();
        for (int i = 0; i < pixels; ++i) {
            page.pixels[rng() % page.pixels.size()] = static_cast<uint8_t>(rng());
        }
        if (colours) page.palette[3 * (rng() % 7)] ^= 0x5A;
        return page;
    };
    pages.push_back(changed(1, false));
    pages.push_back(changed(3, true));
    pages.push_back(pages.back());
    MadePage run = pages.back();
    const uint32_t y = height / 2;
    for (uint32_t x = 1; x < width; ++x) run.pixels[y * width + x] = 5;
    pages.push_back(run);
    pages.push_back(random());
    pages.push_back(changed(static_cast<int>(width), false));
    return pages;
}

TEST(MinimalPlayers, PlayWhatCreateWritesAtEveryKindOfWidth) {
    // A multiple of 4, an even width that is not, odd widths, and one pixel wide.
    const struct { uint32_t width, height; } sizes[] = {{8, 6}, {6, 5}, {7, 4}, {13, 9}, {1, 3}};
    for (const auto& size : sizes) {
        for (const char* extension : {".flc", ".fli"}) {
            for (const bool stamp : {false, true}) {
                if (stamp && std::string(extension) == ".fli") continue;
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", "
                                                << extension << (stamp ? ", a stamp" : ""));
                TempDir dir;
                const std::vector<MadePage> pages =
                    MakePages(size.width, size.height, size.width * 31 + size.height);
                const std::string out = dir.path(std::string("made") + extension);
                std::vector<std::string> args = {"create", out};
                std::vector<ExpectedPage> expected;
                const bool fli = std::string(extension) == ".fli";
                for (size_t k = 0; k < pages.size(); ++k) {
                    const std::string png = dir.path(NumberedName("p", k, ".png"));
                    WritePalettisedPngFile(png, size.width, size.height, pages[k].pixels,
                                           pages[k].palette, 256);
                    args.push_back(png);
                    expected.push_back(
                        {flictest::MD5Hex(pages[k].pixels),
                         flictest::MD5Hex(Shifted(pages[k].palette, fli ? kSixBits : 0))});
                }
                if (stamp) args.push_back("--stamp");
                args.insert(args.end(), {"--palette", "per-frame", "-q"});
                Flic(args);
                ExpectPlays(out, expected, fli ? kSixBits : kEightBits);
            }
        }
    }
}

TEST(MinimalPlayers, PlayWhatCreateMakesOfAGif) {
    TempDir dir;
    const std::string gif = dir.path("a.gif");
    Flic({"gif", SamplePath("animpro_ANN2.FLI"), gif, "-q"});
    const std::string out = dir.path("from-gif.flc");
    Flic({"create", out, gif, "-q"});
    ExpectPlays(out, ModulePages(dir, out, kEightBits), kEightBits);
}

// append, insert and replace on an FLI file write it again with the FLI writer.
TEST(MinimalPlayers, PlayTheFliFilesTheEditsWriteAgain) {
    TempDir dir;
    const std::string image = dir.path("new.png");
    const std::vector<MadePage> made = MakePages(320, 200, 3);
    WritePalettisedPngFile(image, 320, 200, made.back().pixels, made.back().palette, 256);
    const std::vector<std::vector<std::string>> edits = {
        {"append", "FILE", image}, {"insert", "FILE", "1", image}, {"replace", "FILE", "2", image}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit[0]);
        const std::string file = dir.path("edited.fli");
        std::filesystem::copy_file(SamplePath("animpro_ANN2.FLI"), file,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::vector<std::string> args = edit;
        args[1] = file;
        args.push_back("-q");
        Flic(args);
        ExpectPlays(file, ModulePages(dir, file, kSixBits), kSixBits);
    }
}

}  // namespace
}  // namespace flictools
