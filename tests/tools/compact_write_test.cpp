// Files written anew (create, convert, pack, and the rewrite of an FLI file by an edit): every
// page as it was, no larger than the original, readable page for page by independent readers
// (ffmpeg and Pillow), and FLI files within the format's limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

// "p3.png" from "p", 3 and ".png", built in steps: GCC 12 at -O3 takes "p" + a temporary for an
// overlapping copy.
std::string NumberedName(const char* stem, uint32_t k, const char* extension) {
    std::string name = stem;
    name += std::to_string(k);
    name += extension;
    return name;
}

using flictest::SamplePath;
using flictest::TempDir;

struct PageFacts {
    std::string indexMd5;
    std::string paletteMd5;  // of the 768 colour bytes, each shifted right by `shift`
};

Bytes Shifted(const Bytes& colours, int shift) {
    Bytes out = colours;
    for (uint8_t& c : out) c = static_cast<uint8_t>(c >> shift);
    return out;
}

// Every page of `file` as the tool exports it.
std::vector<PageFacts> ExportedPages(const TempDir& dir, const std::string& file, int shift) {
    const std::string out = dir.path("export");
    std::filesystem::remove_all(out);
    const ToolRun run = RunFlic({"export", file, out});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<PageFacts> pages;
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

// The frames an independent reader shows.
std::vector<PageFacts> ReaderFrames(const std::string& reader, const std::string& file,
                                    uint32_t width, uint32_t height, int shift) {
    const std::string script =
        std::string(FLIC_SOURCE_DIR) + "/tests/tools/readers/decode_frames.py";
    const ToolRun run =
        RunShellStdout("'" + script + "' " + reader + " '" + file + "' " + std::to_string(width) +
                       " " + std::to_string(height) + " " + std::to_string(shift));
    EXPECT_EQ(run.status, 0) << reader << ": " << run.output;
    std::vector<PageFacts> frames;
    std::istringstream lines(run.output);
    PageFacts f;
    while (lines >> f.indexMd5 >> f.paletteMd5) frames.push_back(f);
    return frames;
}

// A palettised picture of noise in `entries` colours, different for every seed.
void WriteNoisePng(const std::string& path, uint32_t width, uint32_t height, uint32_t seed,
                   int entries, bool wholeChange) {
    uint32_t state = seed * 2654435761u + 7u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    Bytes palette(768, 0);
    for (int i = 0; i < 3 * entries; ++i) palette[i] = static_cast<uint8_t>(next());
    Bytes pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Pages that change whole, or pages that share a background and differ in a corner.
        const bool own = wholeChange || (i % width < width / 3 && i / width < height / 2);
        pixels[i] = static_cast<uint8_t>(own ? next() % entries : (i * 7 / 3) % entries);
    }
    WritePalettisedPngFile(path, width, height, pixels, palette, entries);
}

TEST(FlicCompact, ConvertAndPackKeepEverySamplePageInNoMoreBytes) {
    TempDir dir;
    for (const auto& [name, expected] : ExpectedPages()) {
        SCOPED_TRACE(name);
        const std::string original = SamplePath(name);
        const auto originalSize = std::filesystem::file_size(original);
        // Pack keeps the file's own format, whatever its name says.
        const bool fli = Contains(RunFlic({"info", original}).output, "FLI animation");
        const std::string converted = dir.path("converted.flc");
        const std::string packed = dir.path(fli ? "packed.fli" : "packed.flc");
        const std::string repacked = dir.path(fli ? "repacked.fli" : "repacked.flc");
        const std::string convertedAny = dir.path("converted-any.flc");
        ASSERT_EQ(RunFlic({"convert", original, converted}).status, 0);
        ASSERT_EQ(RunFlic({"convert", original, convertedAny, "--chunks", "any"}).status, 0);
        ASSERT_EQ(RunFlic({"pack", original, packed}).status, 0);
        ASSERT_EQ(RunFlic({"pack", packed, repacked}).status, 0);
        // An FLI file's changes are single bytes and short runs, which its DELTA_FLI stores
        // byte by byte; in an FLC file with only its own chunks they go into DELTA_FLC's words,
        // and a lone byte costs a word (1.12 and 1.18 times pillow_a.fli and animpro_ANN2.FLI).
        // With any chunk, DELTA_FLI keeps the copy no larger.
        if (!fli) {
            EXPECT_LE(std::filesystem::file_size(converted), originalSize);
        }
        EXPECT_LE(std::filesystem::file_size(convertedAny), originalSize);
        EXPECT_LE(std::filesystem::file_size(convertedAny), std::filesystem::file_size(converted));
        EXPECT_LE(std::filesystem::file_size(packed), originalSize);
        // Packing what the writer made gives the same bytes again.
        EXPECT_EQ(flictest::ReadFileBytes(repacked), flictest::ReadFileBytes(packed));
        // The pages and colours as the reader gave them from the original, all 8 bits of
        // them: a packed FLI file keeps the colour chunks it had (COLOR_64, or COLOR_256 in
        // leather_example.flc).
        for (const std::string& written : {converted, convertedAny, packed}) {
            SCOPED_TRACE(written);
            const std::vector<PageFacts> pages = ExportedPages(dir, written, 0);
            ASSERT_EQ(pages.size(), expected.size());
            for (size_t i = 0; i < pages.size(); ++i) {
                EXPECT_EQ(pages[i].indexMd5, expected[i].indexMd5) << "page " << i + 1;
                EXPECT_EQ(pages[i].paletteMd5, expected[i].paletteMd5) << "page " << i + 1;
            }
        }
        EXPECT_TRUE(
            Contains(RunFlic({"info", packed}).output, fli ? "FLI animation" : "FLC animation"));
    }
}

TEST(FlicCompact, PackInPlaceReplacesTheFileWhole) {
    TempDir dir;
    const std::string file = dir.path("a.fli");
    std::filesystem::copy_file(SamplePath("pillow_a.fli"), file);
    const auto before = std::filesystem::file_size(file);
    const std::vector<PageFacts> pages = ExportedPages(dir, file, 0);
    const ToolRun run = RunFlic({"pack", file});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_LT(std::filesystem::file_size(file), before);
    const std::vector<PageFacts> after = ExportedPages(dir, file, 0);
    ASSERT_EQ(after.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(after[i].indexMd5, pages[i].indexMd5);
        EXPECT_EQ(after[i].paletteMd5, pages[i].paletteMd5);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
        EXPECT_NE(entry.path().filename().string().rfind(".a.fli", 0), 0u) << entry.path();
    }
}

TEST(FlicCompact, IndependentReadersShowEveryPageAndComeBackToPageOne) {
    const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool wholeChange;
    } cases[] = {
        {"odd.flc", 37, 21, true},    // odd width, pages that change whole
        {"even.flc", 64, 40, false},  // small changes
        {"odd.fli", 37, 21, true},
        {"even.fli", 64, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"create", dir.path(c.name)};
        // Pages with colours of their own, and a page repeated.
        for (uint32_t k = 0; k < 4; ++k) {
            const std::string png = dir.path(NumberedName("p", k, ".png"));
            WriteNoisePng(png, c.width, c.height, k + 1, 40 + 50 * static_cast<int>(k),
                          c.wholeChange);
            args.push_back(png);
        }
        args.push_back(args.back());
        args.insert(args.end(), {"--palette", "per-frame"});
        const ToolRun made = RunFlic(args);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string file = dir.path(c.name);
        const int shift = std::string(c.name).find(".fli") != std::string::npos ? 2 : 0;
        const std::vector<PageFacts> pages = ExportedPages(dir, file, shift);
        ASSERT_EQ(pages.size(), 5u);

        // ffmpeg shows the closing frame as one frame more: page 1 again.
        const std::vector<PageFacts> ffmpeg =
            ReaderFrames("ffmpeg", file, c.width, c.height, shift);
        ASSERT_EQ(ffmpeg.size(), pages.size() + 1);
        for (size_t i = 0; i <= pages.size(); ++i) {
            const PageFacts& page = pages[i % pages.size()];
            EXPECT_EQ(ffmpeg[i].indexMd5, page.indexMd5) << "ffmpeg frame " << i + 1;
            EXPECT_EQ(ffmpeg[i].paletteMd5, page.paletteMd5) << "ffmpeg frame " << i + 1;
        }
        // Pillow shows the pages; it keeps the colours of page 1 for all of them.
        const std::vector<PageFacts> pillow =
            ReaderFrames("pillow", file, c.width, c.height, shift);
        ASSERT_EQ(pillow.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pillow[i].indexMd5, pages[i].indexMd5) << "Pillow page " << i + 1;
        }
        EXPECT_EQ(pillow[0].paletteMd5, pages[0].paletteMd5);
    }
}

TEST(FlicCompact, TrueColourPagesShareOnePalette) {
    TempDir dir;
    constexpr uint32_t kSide = 48;  // 2304 colours a page
    std::vector<std::string> images;
    for (uint32_t k = 0; k < 3; ++k) {
        Bytes samples;
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const bool moved = x < 8 && y / 8 == k;  // a square that moves down
                samples.insert(samples.end(),
                               {static_cast<uint8_t>(moved ? 255 : x * 5),
                                static_cast<uint8_t>(y * 5), static_cast<uint8_t>((x + y) * 2)});
            }
        }
        images.push_back(dir.path(NumberedName("t", k, ".png")));
        WriteTrueColourPngFile(images.back(), kSide, kSide, samples, "RGB");
    }
    const struct {
        std::vector<std::string> options;
        bool onePalette;
    } cases[] = {
        {{}, true},
        {{"--no-dither"}, true},
        {{"--dither", "--quality", "60"}, true},
        {{"--palette", "per-frame"}, false},
    };
    uintmax_t sharedSize = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"create", dir.path("t.flc")};
        args.insert(args.end(), images.begin(), images.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<PageFacts> pages = ExportedPages(dir, dir.path("t.flc"), 0);
        ASSERT_EQ(pages.size(), 3u);
        const bool same = pages[0].paletteMd5 == pages[1].paletteMd5 &&
                          pages[1].paletteMd5 == pages[2].paletteMd5;
        EXPECT_EQ(same, c.onePalette) << run.output;
        const auto size = std::filesystem::file_size(dir.path("t.flc"));
        if (c.options.empty()) sharedSize = size;
        if (!c.onePalette) {
            EXPECT_LT(sharedSize, size);
        }
    }
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--palette", "mixed"},
          std::vector<std::string>{"--dither", "--no-dither"},
          std::vector<std::string>{"--quality", "0"}}) {
        std::vector<std::string> args = {"create", dir.path("u.flc"), images[0]};
        args.insert(args.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(RunFlic(args).status, 2);
        EXPECT_FALSE(std::filesystem::exists(dir.path("u.flc")));
    }
}

// Palettised pages whose palettes differ and hold more than 256 colours together keep their own
// palettes, exactly, with a note, rather than lose colours in one: their indices often stay put
// while the colours change (here only a corner moves), which one reduced palette would turn into
// deltas of dither noise. Pages whose colours fit one palette together get it, exactly.
TEST(FlicCompact, PalettisedPagesKeepTheirColoursExactly) {
    const struct {
        int entries;  // a page's colours; four pages of different palettes
        bool onePalette;
        const char* says;
    } cases[] = {
        {200, false, "each page keeps its own colours"},
        {60, true, "kept exactly in one palette for all pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        TempDir dir;
        std::vector<std::string> args = {"create", dir.path("p.flc")};
        for (uint32_t k = 0; k < 4; ++k) {
            args.push_back(dir.path(NumberedName("p", k, ".png")));
            WriteNoisePng(args.back(), 64, 40, k + 1, c.entries, false);
        }
        const ToolRun run = RunFlic(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        const std::vector<PageFacts> pages = ExportedPages(dir, dir.path("p.flc"), 0);
        ASSERT_EQ(pages.size(), 4u);
        bool same = true;
        for (const PageFacts& page : pages) same = same && page.paletteMd5 == pages[0].paletteMd5;
        EXPECT_EQ(same, c.onePalette) << run.output;
        // Every page shows the colours of its image: the same as each page made on its own.
        args.insert(args.end(), {"--palette", "per-frame"});
        args[1] = dir.path("own.flc");
        ASSERT_EQ(RunFlic(args).status, 0);
        const std::vector<PageFacts> own = ExportedPages(dir, dir.path("own.flc"), 0);
        ASSERT_EQ(own.size(), 4u);
        if (!c.onePalette) {
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(pages[k].indexMd5, own[k].indexMd5) << "page " << k + 1;
                EXPECT_EQ(pages[k].paletteMd5, own[k].paletteMd5) << "page " << k + 1;
            }
        }
    }
}

TEST(FlicCompact, TheStampIsTheOneTheModuleMakesPacked) {
    TempDir dir;
    // Bands of colour, which a stamp keeps as runs.
    const std::string image = dir.path("page.png");
    Bytes palette(768, 0);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 37);
    Bytes pixels(160 * 100);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i % 160) / 16);
    WritePalettisedPngFile(image, 160, 100, pixels, palette, 256);
    const std::string made = dir.path("made.flc");
    ASSERT_EQ(RunFlic({"create", made, image, image, "--stamp"}).status, 0);
    // The module's own stamp, written uncompressed when it replaces page 1.
    const std::string saved = dir.path("saved.flc");
    ASSERT_EQ(RunFlic({"create", saved, image, image}).status, 0);
    ASSERT_EQ(RunFlic({"replace", saved, "1", image, "--stamp"}).status, 0);
    const ToolRun info = RunFlic({"info", made});
    EXPECT_TRUE(Contains(info.output, "PSTAMP")) << info.output;
    EXPECT_FALSE(Contains(info.output, "PSTAMP 6318")) << info.output;
    ASSERT_EQ(RunFlic({"stamp", made, dir.path("made-stamp.png")}).status, 0);
    ASSERT_EQ(RunFlic({"stamp", saved, dir.path("saved-stamp.png")}).status, 0);
    const PalettisedPng a = ReadPalettisedPng(dir.path("made-stamp.png"));
    const PalettisedPng b = ReadPalettisedPng(dir.path("saved-stamp.png"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(FlicCompact, FliOutputKeepsTheFormatsLimits) {
    TempDir dir;
    const std::string big = dir.path("big.png");
    WriteNoisePng(big, 321, 10, 1, 16, true);
    const std::string out = dir.path("big.fli");
    const ToolRun refused = RunFlic({"create", out, big});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, "at most 320 x 200")) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(out));
    const ToolRun converted =
        RunFlic({"convert", SamplePath("maxr_saveload.flc"), dir.path("maxr.fli")});
    EXPECT_EQ(converted.status, 1);
    EXPECT_TRUE(Contains(converted.output, "at most 320 x 200")) << converted.output;

    // Colours of eight bits lose their two low bits, with a note; six-bit ones do not.
    const std::string small = dir.path("small.png");
    WriteNoisePng(small, 20, 10, 3, 16, true);
    const ToolRun rounded = RunFlic({"create", dir.path("small.fli"), small, "--stamp"});
    ASSERT_EQ(rounded.status, 0) << rounded.output;
    EXPECT_TRUE(Contains(rounded.output, "two low bits")) << rounded.output;
    EXPECT_TRUE(Contains(rounded.output, "no postage stamp")) << rounded.output;
    EXPECT_TRUE(Contains(RunFlic({"info", dir.path("small.fli")}).output, "FLI animation"));
    const ToolRun again = RunFlic({"convert", dir.path("small.fli"), dir.path("again.fli")});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_FALSE(Contains(again.output, "two low bits")) << again.output;
}

// An FLI file of three pages of noise whose colours come in COLOR_256 chunks of 8 bits, as some
// FLI files carry them, or in COLOR_64 chunks; page 3 changes some colours.
Bytes FliOfNoise(bool eightBitColours, std::vector<Bytes>* pictures, std::vector<Bytes>* colours) {
    constexpr uint16_t kWidth = 64;
    constexpr uint16_t kHeight = 40;
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    Bytes rgb(768);
    std::vector<Bytes> records;
    for (int page = 0; page < 3; ++page) {
        if (page != 1) {
            for (uint8_t& c : rgb) c = next();
            if (!eightBitColours) {
                for (uint8_t& c : rgb) c = static_cast<uint8_t>(c & 0xFC);
            }
        }
        Bytes pixels(static_cast<size_t>(kWidth) * kHeight);
        for (uint8_t& p : pixels) p = next();
        Bytes palette = flictest::FullPaletteChunk(rgb);
        if (!eightBitColours) {
            // One packet: skip 0, count 0 (all 256 entries), six bits a component.
            Bytes packets = {1, 0, 0, 0};
            for (const uint8_t component : rgb) packets.push_back(component >> 2);
            palette = flictest::Chunk(CHUNK_COLOR_64, packets);
        }
        records.push_back(flictest::Frame({palette, flictest::CopyChunk(pixels)}));
        pictures->push_back(pixels);
        colours->push_back(rgb);
    }
    flictest::HeaderFields header;
    header.type = FLIC_TYPE_FLI;
    header.frames = 3;
    header.width = kWidth;
    header.height = kHeight;
    header.speed = 5;
    return flictest::FlicFile(header, records);
}

TEST(FlicCompact, AnFliFileKeepsTheColourChunksItHad) {
    const struct {
        bool eightBit;
        const char* chunk;
        const char* otherChunk;
    } cases[] = {
        {true, "COLOR_256", "COLOR_64"},
        {false, "COLOR_64", "COLOR_256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        TempDir dir;
        std::vector<Bytes> pictures;
        std::vector<Bytes> colours;
        const std::string source = dir.path("source.fli");
        flictest::WriteFileBytes(source, FliOfNoise(c.eightBit, &pictures, &colours));
        const std::string packed = dir.path("packed.fli");
        const ToolRun run = RunFlic({"pack", source, packed});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(Contains(run.output, "two low bits")) << run.output;
        const ToolRun info = RunFlic({"info", packed});
        EXPECT_TRUE(Contains(info.output, "FLI animation")) << info.output;
        EXPECT_TRUE(Contains(info.output, std::string(c.chunk) + " x")) << info.output;
        EXPECT_FALSE(Contains(info.output, c.otherChunk)) << info.output;

        // Every page and its colours, in the tool (all 8 bits), in ffmpeg (the closing frame
        // brings page 1 back) and in Pillow (which keeps page 1's colours for all pages). The
        // readers widen six bits to eight in their own way: of COLOR_64 colours only the six
        // bits stored are compared.
        const int shift = c.eightBit ? 0 : 2;
        std::vector<PageFacts> expected;
        std::vector<std::string> readerColours;
        for (size_t i = 0; i < pictures.size(); ++i) {
            expected.push_back({flictest::MD5Hex(pictures[i]), flictest::MD5Hex(colours[i])});
            readerColours.push_back(flictest::MD5Hex(Shifted(colours[i], shift)));
        }
        const std::vector<PageFacts> pages = ExportedPages(dir, packed, 0);
        ASSERT_EQ(pages.size(), expected.size());
        const std::vector<PageFacts> ffmpeg = ReaderFrames("ffmpeg", packed, 64, 40, shift);
        ASSERT_EQ(ffmpeg.size(), expected.size() + 1);
        const std::vector<PageFacts> pillow = ReaderFrames("pillow", packed, 64, 40, shift);
        ASSERT_EQ(pillow.size(), expected.size());
        for (size_t i = 0; i <= expected.size(); ++i) {
            const size_t k = i % expected.size();
            if (i < expected.size()) {
                EXPECT_EQ(pages[i].indexMd5, expected[k].indexMd5) << "page " << i + 1;
                EXPECT_EQ(pages[i].paletteMd5, expected[k].paletteMd5) << "page " << i + 1;
                EXPECT_EQ(pillow[i].indexMd5, expected[k].indexMd5) << "Pillow page " << i + 1;
            }
            EXPECT_EQ(ffmpeg[i].indexMd5, expected[k].indexMd5) << "ffmpeg frame " << i + 1;
            EXPECT_EQ(ffmpeg[i].paletteMd5, readerColours[k]) << "ffmpeg frame " << i + 1;
        }
        EXPECT_EQ(pillow[0].paletteMd5, readerColours[0]);
    }
}

TEST(FlicCompact, EditsOfAnFliFileRewriteItAsFli) {
    TempDir dir;
    const std::string fli = dir.path("a.fli");
    std::filesystem::copy_file(SamplePath("animpro_ANN2.FLI"), fli);
    std::vector<PageFacts> model = ExportedPages(dir, fli, 0);
    const std::string images = dir.path("images");
    ASSERT_EQ(RunFlic({"export", fli, images, "--pages", "1-5"}).status, 0);
    auto image = [&](int page) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04d.png", page);
        return images + name;
    };
    const PageFacts first = model[0];
    const PageFacts third = model[2];
    const PageFacts fifth = model[4];
    const struct {
        std::vector<std::string> args;
        void (*apply)(std::vector<PageFacts>&, const PageFacts&);
        const PageFacts* page;
    } steps[] = {
        {{"append", fli, image(1)},
         [](std::vector<PageFacts>& m, const PageFacts& p) { m.push_back(p); },
         &first},
        {{"insert", fli, "1", image(3)},
         [](std::vector<PageFacts>& m, const PageFacts& p) { m.insert(m.begin(), p); },
         &third},
        {{"replace", fli, "3", image(5)},
         [](std::vector<PageFacts>& m, const PageFacts& p) { m[2] = p; },
         &fifth},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args[0]);
        const ToolRun run = RunFlic(step.args);
        ASSERT_EQ(run.status, 0) << run.output;
        step.apply(model, *step.page);
        EXPECT_TRUE(Contains(RunFlic({"info", fli}).output, "FLI animation"));
        const std::vector<PageFacts> pages = ExportedPages(dir, fli, 0);
        ASSERT_EQ(pages.size(), model.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].indexMd5, model[i].indexMd5) << "page " << i + 1;
            EXPECT_EQ(pages[i].paletteMd5, model[i].paletteMd5) << "page " << i + 1;
        }
        const ToolRun check = RunFlic({"check", fli});
        EXPECT_EQ(check.status, 0) << check.output;
    }
}

}  // namespace
}  // namespace flictools
