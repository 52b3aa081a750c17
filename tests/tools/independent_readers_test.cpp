// What the tool and the module write, read back by decoders that are not ours: ffmpeg and Pillow,
// page for page and colour for colour, the closing frame included. ffmpeg shows the closing frame
// as one more frame, so its last frame must be page 1 again; Pillow shows the pages only.
//
// Two limits of these readers are known and checked as such rather than passed over:
// - ffmpeg takes FLI_COPY rows as padded to 4 bytes; at a width that is not a multiple of 4 it
//   skips every FLI_COPY chunk ("has incorrect size, skipping chunk") and shows the picture
//   before. Only when it said so, and only from the first frame that holds one, are its frames
//   not compared, so that any other difference still fails.
// - ffmpeg sets the byte of a DELTA_FLC last-byte op word at the end of its padded row rather
//   than in the picture's last column, so at odd widths that column is left out from the first
//   frame that holds such a word, as the file shows. Only the module's edits write such words;
//   the writer of new files writes none (checked).
// - Pillow applies the colours of the first frame only; a later page's palette is either its
//   own or page 1's.
// - Pillow 9 refuses a DELTA_FLC chunk of no lines, which stores a page unchanged from the one
//   before ("buffer overrun"); only when it stopped there with that message are the pages from
//   there on not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

// The Python that has Debian's Pillow (a Python of one's own may shadow it on the PATH).
#ifndef FLIC_PYTHON
#define FLIC_PYTHON "/usr/bin/python3"
#endif

struct Page {
    Bytes pixels;   // width x height indices
    Bytes palette;  // 768 bytes RGB
    bool operator==(const Page&) const = default;
};
using Pages = std::vector<Page>;

Bytes Rgb(const Page& page) {
    Bytes rgb;
    rgb.reserve(page.pixels.size() * 3);
    for (const uint8_t index : page.pixels) {
        rgb.insert(rgb.end(), page.palette.begin() + 3 * index,
                   page.palette.begin() + 3 * index + 3);
    }
    return rgb;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Every frame ffmpeg shows, as RGB, and what it said on the way.
struct FfmpegRun {
    bool ran = false;
    std::vector<Bytes> frames;
    std::string log;
};

FfmpegRun DecodeWithFfmpeg(const TempDir& dir, const std::string& path, uint32_t width,
                           uint32_t height) {
    const std::string out = dir.path("ffmpeg.rgb");
    std::remove(out.c_str());
    // passthrough: every decoded frame once, none dropped or repeated for a frame rate.
    const ToolRun run =
        RunShell("ffmpeg -nostdin -hide_banner -v warning -i " + Quote(path) +
                 " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + Quote(out));
    FfmpegRun result;
    result.ran = run.status == 0;
    result.log = run.output;
    const Bytes all = ReadAll(out);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    for (size_t at = 0; frameBytes > 0 && at + frameBytes <= all.size(); at += frameBytes) {
        result.frames.emplace_back(all.begin() + static_cast<long>(at),
                                   all.begin() + static_cast<long>(at + frameBytes));
    }
    return result;
}

// Every frame Pillow shows: its indices and the palette it reports.
struct PillowRun {
    bool ran = false;
    Pages frames;
    std::string log;  // "frames N", then "stopped at frame K ..." when a frame failed
};

PillowRun DecodeWithPillow(const TempDir& dir, const std::string& path, uint32_t width,
                           uint32_t height) {
    const std::string script = dir.path("pillow.py");
    const std::string out = dir.path("pillow.bin");
    {
        std::ofstream py(script);
        py << "import sys\n"
              "from PIL import Image\n"
              "im = Image.open(sys.argv[1])\n"
              "print('frames', im.n_frames)\n"
              "with open(sys.argv[2], 'wb') as out:\n"
              "    for i in range(im.n_frames):\n"
              "        try:\n"
              "            im.seek(i)\n"
              "            palette = bytes(im.getpalette()[:768])\n"
              "        except OSError as e:\n"
              "            print('stopped at frame', i, e)\n"
              "            break\n"
              "        out.write(palette + bytes(768 - len(palette)) + im.tobytes())\n";
    }
    std::remove(out.c_str());
    const ToolRun run = RunShell(std::string(FLIC_PYTHON) + " " + Quote(script) + " " +
                                 Quote(path) + " " + Quote(out) + " 2>&1");
    PillowRun result;
    result.ran = run.status == 0;
    result.log = run.output;
    const Bytes all = ReadAll(out);
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t at = 0; at + 768 + pixels <= all.size(); at += 768 + pixels) {
        Page page;
        page.palette.assign(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(at + 768));
        page.pixels.assign(all.begin() + static_cast<long>(at + 768),
                           all.begin() + static_cast<long>(at + 768 + pixels));
        result.frames.push_back(page);
    }
    return result;
}

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct ChunkSeen {
    uint16_t type;
    uint32_t size;
    bool setsLastByte = false;  // a DELTA_FLC chunk with a last-byte op word
};

// Whether the DELTA_FLC payload at `at` (after the chunk header, `end` its end) holds an op word
// that sets the last byte of an odd row.
bool SetsLastByte(const Bytes& file, size_t at, size_t end) {
    if (at + 2 > end) return false;
    uint32_t lines = U16(file, at);
    at += 2;
    while (lines > 0 && at + 2 <= end) {
        const uint16_t word = U16(file, at);
        at += 2;
        if ((word & 0xC000) == 0x8000) return true;
        if ((word & 0xC000) != 0) continue;  // a line skip
        for (uint16_t p = 0; p < word && at + 2 <= end; ++p) {
            const int8_t count = static_cast<int8_t>(file[at + 1]);
            at += 2 + (count >= 0 ? 2u * static_cast<uint32_t>(count) : 2u);
        }
        --lines;
    }
    return false;
}
// The chunks of every frame record, the closing frame included, walked from the file's own sizes.
std::vector<std::vector<ChunkSeen>> RecordChunks(const std::string& path) {
    std::vector<std::vector<ChunkSeen>> records;
    const Bytes file = ReadAll(path);
    if (file.size() < 128) return records;
    const uint32_t frames = U16(file, 6);
    size_t at = U32(file, 80) != 0 ? U32(file, 80) : 128;
    for (uint32_t k = 0; k <= frames && at + 16 <= file.size(); ++k) {
        const uint32_t size = U32(file, at);
        records.emplace_back();
        if (U16(file, at + 4) == 0xF1FA) {
            size_t chunk = at + 16;
            for (uint16_t c = 0; c < U16(file, at + 6) && chunk + 6 <= file.size(); ++c) {
                const uint16_t type = U16(file, chunk + 4);
                const uint32_t bytes = U32(file, chunk);
                const size_t end = std::min<size_t>(file.size(), chunk + bytes);
                records.back().push_back(
                    {type, bytes, type == 7 && SetsLastByte(file, chunk + 6, end)});
                chunk += U32(file, chunk);
            }
        }
        if (size < 16) break;
        at += size;
    }
    return records;
}

// The first record that holds a chunk for which `matches` holds, or the number of records.
template <typename Match>
size_t FirstRecordWith(const std::vector<std::vector<ChunkSeen>>& records, Match matches) {
    for (size_t k = 0; k < records.size(); ++k) {
        for (const ChunkSeen& c : records[k]) {
            if (matches(c)) return k;
        }
    }
    return records.size();
}

// The readers show `pages`, and in ffmpeg the closing frame brings page 1 back; so does the
// tests' minimal FLC player, which knows only the chunks of FLC files.
void ExpectReadersShow(const TempDir& dir, const std::string& path, uint32_t width, uint32_t height,
                       const Pages& pages) {
    ASSERT_FALSE(pages.empty());
    const MinimalPlay minimal = PlayMinimally(path, 0);
    ASSERT_TRUE(minimal.played) << "the minimal player: " << minimal.refusal;
    ASSERT_EQ(minimal.frames.size(), pages.size() == 1 ? 1 : pages.size() + 1);
    for (size_t k = 0; k < minimal.frames.size(); ++k) {
        const Page& page = k < pages.size() ? pages[k] : pages[0];
        EXPECT_EQ(minimal.frames[k].indexMd5, flictest::MD5Hex(page.pixels))
            << "the minimal player, frame " << k + 1;
        EXPECT_EQ(minimal.frames[k].paletteMd5, flictest::MD5Hex(page.palette))
            << "the minimal player, frame " << k + 1 << "'s colours";
    }
    const auto records = RecordChunks(path);
    const PillowRun pillow = DecodeWithPillow(dir, path, width, height);
    ASSERT_TRUE(pillow.ran) << pillow.log;
    EXPECT_NE(pillow.log.find("frames " + std::to_string(pages.size()) + "\n"), std::string::npos)
        << "Pillow's frame count: " << pillow.log;
    // Pillow 9 refuses a DELTA_FLC chunk of no lines (8 bytes), a page unchanged from the one
    // before: it may stop there, with that message, and from that page on its frames are not
    // compared. Stopping anywhere else, or for another reason, fails.
    const size_t emptyDelta =
        FirstRecordWith(records, [](const ChunkSeen& c) { return c.type == 7 && c.size == 8; });
    size_t pillowPages = pages.size();
    if (emptyDelta < pages.size() &&
        pillow.log.find("stopped at frame " + std::to_string(emptyDelta) + " buffer overrun") !=
            std::string::npos) {
        pillowPages = emptyDelta;
        std::printf(
            "note: Pillow stops at an empty DELTA_FLC chunk; pages %zu to %zu not "
            "compared\n",
            emptyDelta + 1, pages.size());
    }
    ASSERT_EQ(pillow.frames.size(), pillowPages) << "Pillow's frames: " << pillow.log;
    for (size_t k = 0; k < pillowPages; ++k) {
        EXPECT_EQ(pillow.frames[k].pixels, pages[k].pixels) << "Pillow, page " << k + 1;
        if (k == 0) {
            EXPECT_EQ(pillow.frames[k].palette, pages[0].palette) << "Pillow, page 1's colours";
        } else {
            EXPECT_TRUE(pillow.frames[k].palette == pages[k].palette ||
                        pillow.frames[k].palette == pages[0].palette)
                << "Pillow, page " << k + 1 << "'s colours are neither its own nor page 1's";
        }
    }

    const FfmpegRun ffmpeg = DecodeWithFfmpeg(dir, path, width, height);
    ASSERT_TRUE(ffmpeg.ran) << ffmpeg.log;
    ASSERT_EQ(ffmpeg.frames.size(), pages.size() + 1) << "ffmpeg: the pages and the closing frame";
    size_t compared = ffmpeg.frames.size();
    const size_t copy = FirstRecordWith(records, [](const ChunkSeen& c) { return c.type == 16; });
    const bool skipsCopies = ffmpeg.log.find("In chunk FLI_COPY") != std::string::npos &&
                             ffmpeg.log.find("incorrect size, skipping chunk") != std::string::npos;
    if (width % 4 != 0 && copy < records.size() && skipsCopies) {
        // The reader's limit, not ours, and it said so: the frames before are compared.
        compared = copy;
        std::printf("note: ffmpeg skips FLI_COPY at width %u; frames %zu to %zu not compared\n",
                    width, compared + 1, ffmpeg.frames.size());
    } else {
        EXPECT_EQ(ffmpeg.log.find("skipping"), std::string::npos) << ffmpeg.log;
    }
    // ffmpeg puts the byte of a last-byte op word at the end of its own padded row, so at odd
    // widths the last column keeps its old value from the first frame that holds one; it is
    // known from the file itself, and only that column of those frames is left out.
    const size_t lastByte =
        width % 2 == 1 ? FirstRecordWith(records, [](const ChunkSeen& c) { return c.setsLastByte; })
                       : records.size();
    if (lastByte < compared) {
        std::printf(
            "note: ffmpeg misplaces last-byte op words at width %u; the last column of frames "
            "%zu to %zu not compared\n",
            width, lastByte + 1, compared);
    }
    for (size_t k = 0; k < compared; ++k) {
        const Page& page = k < pages.size() ? pages[k] : pages[0];
        Bytes shown = ffmpeg.frames[k];
        Bytes expected = Rgb(page);
        if (k >= lastByte && shown.size() == expected.size()) {
            for (uint32_t y = 0; y < height; ++y) {
                const size_t last = (static_cast<size_t>(y) * width + width - 1) * 3;
                for (int c = 0; c < 3; ++c) shown[last + c] = expected[last + c] = 0;
            }
        }
        EXPECT_EQ(shown, expected)
            << "ffmpeg, " << (k < pages.size() ? "page " + std::to_string(k + 1) : "closing frame");
    }
}

// Pages of w x h: random pictures and palettes, and pages that change a few pixels of the one
// before, with or without new colours, so that the writers make deltas as well as whole pictures.
class MadePages {
  public:
    MadePages(uint32_t width, uint32_t height, uint32_t seed)
        : width_(width), height_(height), rng_(seed) {}

    Page Random() {
        Page page;
        page.pixels.resize(static_cast<size_t>(width_) * height_);
        for (uint8_t& p : page.pixels) p = static_cast<uint8_t>(rng_());
        page.palette.resize(768);
        for (uint8_t& c : page.palette) c = static_cast<uint8_t>(rng_());
        return page;
    }
    // All index 0, in colours of its own.
    Page Black() {
        Page page = Random();
        std::fill(page.pixels.begin(), page.pixels.end(), 0);
        return page;
    }
    Page Changed(const Page& from, bool newColours) {
        Page page = from;
        for (int i = 0; i < 3; ++i) {
            page.pixels[rng_() % page.pixels.size()] = static_cast<uint8_t>(rng_());
        }
        if (newColours) page.palette[3 * (rng_() % 256)] ^= 0x55;
        return page;
    }

  private:
    uint32_t width_, height_;
    std::mt19937 rng_;
};

// "p" and the index; built by appending, since GCC 12 at -O3 takes "p" + a temporary string for
// an overlapping copy.
std::string PageName(size_t k) {
    std::string name = "p";
    name += std::to_string(k);
    return name;
}

std::string WritePng(const TempDir& dir, const std::string& name, uint32_t width, uint32_t height,
                     const Page& page) {
    const std::string path = dir.path(name + ".png");
    WritePalettisedPngFile(path, width, height, page.pixels, page.palette, 256);
    return path;
}

void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

void Flic(const std::vector<std::string>& args) {
    const ToolRun run = RunFlic(args);
    ASSERT_EQ(run.status, 0) << run.output;
}

bool ReadersPresent(std::string* missing) {
    if (RunShell("ffmpeg -hide_banner -version >/dev/null 2>&1").status != 0) {
        *missing = "ffmpeg";
        return false;
    }
    if (RunShell(std::string(FLIC_PYTHON) + " -c 'import PIL' >/dev/null 2>&1").status != 0) {
        *missing = "Pillow for " FLIC_PYTHON;
        return false;
    }
    return true;
}

#define REQUIRE_READERS()                                                        \
    do {                                                                         \
        std::string missing;                                                     \
        ASSERT_TRUE(ReadersPresent(&missing)) << missing                         \
                                              << " is missing: run "             \
                                                 "scripts/bootstrap.sh as root"; \
    } while (0)

// An edit through the tool and what it does to the list of pages.
struct Edit {
    const char* name;
    std::vector<std::string> args;  // after the command's FILE; "IMAGE" is the new page
    const char* command;
    int page;  // 1-based; 0 for the last page, -1 for one past it
};

const Edit kEdits[] = {
    {"append", {"IMAGE"}, "append", -1},
    {"insert before page 1", {"1", "IMAGE"}, "insert", 1},
    {"insert before page 1 with a stamp", {"1", "IMAGE", "--stamp"}, "insert", 1},
    {"insert before page 2", {"2", "IMAGE"}, "insert", 2},
    {"replace page 1", {"1", "IMAGE"}, "replace", 1},
    {"replace page 1 with a stamp", {"1", "IMAGE", "--stamp"}, "replace", 1},
    {"replace page 2", {"2", "IMAGE"}, "replace", 2},
    {"replace the last page", {"LAST", "IMAGE"}, "replace", 0},
    {"delete page 1", {"1"}, "delete", 1},
    {"delete page 2", {"2"}, "delete", 2},
    {"delete the last page", {"LAST"}, "delete", 0},
    {"set the speed", {"40"}, "speed", 0},
};

// Runs `edit` on `file` through the tool, with `image` as the new page, and applies it to `pages`.
template <typename T>
void ApplyEdit(const Edit& edit, const std::string& file, const std::string& image,
               const T& picture, std::vector<T>* pages) {
    const size_t count = pages->size();
    std::vector<std::string> args = {edit.command, file};
    for (const std::string& a : edit.args) {
        if (a == "IMAGE") {
            args.push_back(image);
        } else if (a == "LAST") {
            args.push_back(std::to_string(count));
        } else {
            args.push_back(a);
        }
    }
    args.push_back("-q");
    Flic(args);
    const std::string command = edit.command;
    const size_t index = edit.page == 0 ? count - 1 : static_cast<size_t>(edit.page - 1);
    if (command == "append") {
        pages->push_back(picture);
    } else if (command == "insert") {
        pages->insert(pages->begin() + static_cast<long>(index), picture);
    } else if (command == "replace") {
        (*pages)[index] = picture;
    } else if (command == "delete") {
        pages->erase(pages->begin() + static_cast<long>(index));
    }  // a new speed leaves the pages as they were
}

struct Size {
    uint32_t width, height;
};
// A multiple of 4, an even width that is not, and an odd one.
const Size kSizes[] = {{8, 5}, {6, 4}, {7, 3}};

TEST(IndependentReaders, ShowWhatCreateAndConvertWrite) {
    REQUIRE_READERS();
    for (const Size& size : kSizes) {
        for (const bool stamp : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << " x " << size.height << (stamp ? ", with a stamp" : ""));
            TempDir dir;
            MadePages made(size.width, size.height, size.width * 7 + stamp);
            Pages pages = {made.Random()};
            pages.push_back(made.Changed(pages.back(), false));
            pages.push_back(made.Changed(pages.back(), true));
            pages.push_back(made.Black());
            pages.push_back(made.Random());
            pages.push_back(made.Changed(pages.back(), false));
            // The last column alone changes: at an odd width, its byte belongs to no word.
            pages.push_back(pages.back());
            for (uint32_t y = 0; y < size.height; ++y) {
                pages.back().pixels[static_cast<size_t>(y) * size.width + size.width - 1] ^= 1;
            }
            std::vector<std::string> args = {"create", dir.path("made.flc")};
            for (size_t k = 0; k < pages.size(); ++k) {
                args.push_back(WritePng(dir, PageName(k), size.width, size.height, pages[k]));
            }
            if (stamp) args.push_back("--stamp");
            // Each page in its own colours, so that every reader's indices are the pages' own.
            args.insert(args.end(), {"--palette", "per-frame", "-q"});
            Flic(args);
            ExpectReadersShow(dir, dir.path("made.flc"), size.width, size.height, pages);

            Flic({"convert", dir.path("made.flc"), dir.path("copy.flc"), "-q"});
            ExpectReadersShow(dir, dir.path("copy.flc"), size.width, size.height, pages);
            // The writer of new files carries an odd row's last byte in packets, never in the
            // op word ffmpeg misplaces, so that ffmpeg shows every column of every page.
            for (const char* name : {"made.flc", "copy.flc"}) {
                const auto records = RecordChunks(dir.path(name));
                EXPECT_EQ(
                    FirstRecordWith(records, [](const ChunkSeen& c) { return c.setsLastByte; }),
                    records.size())
                    << name;
            }
        }
    }
}

TEST(IndependentReaders, ShowEveryEditOfAMadeFileWithItsClosingFrame) {
    REQUIRE_READERS();
    for (const Size& size : kSizes) {
        TempDir dir;
        MadePages made(size.width, size.height, size.height * 11 + size.width);
        Pages original = {made.Random()};
        original.push_back(made.Changed(original.back(), false));
        original.push_back(made.Changed(original.back(), true));
        original.push_back(made.Random());
        std::vector<std::string> args = {"create", dir.path("base.flc")};
        for (size_t k = 0; k < original.size(); ++k) {
            args.push_back(WritePng(dir, PageName(k), size.width, size.height, original[k]));
        }
        args.insert(args.end(), {"--stamp", "--palette", "per-frame", "-q"});
        Flic(args);
        // A new page that differs from every page, in other colours, and one that repeats the
        // last page's picture in page 1's colours.
        const Page fresh = made.Random();
        Page echo = original.back();
        echo.palette = original.front().palette;
        const struct {
            const char* name;
            Page page;
        } news[] = {{"a new picture", fresh}, {"the last picture again", echo}};
        for (const auto& n : news) {
            const std::string image = WritePng(dir, "new", size.width, size.height, n.page);
            for (const Edit& edit : kEdits) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", "
                                                << edit.name << ", " << n.name);
                const std::string file = dir.path("edit.flc");
                CopyFile(dir.path("base.flc"), file);
                Pages pages = original;
                ApplyEdit(edit, file, image, n.page, &pages);
                ExpectReadersShow(dir, file, size.width, size.height, pages);
                if (HasFailure()) return;
            }
        }
        // Edits one after another on one file, ending with the first and the last page gone.
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", in a row");
        const std::string file = dir.path("row.flc");
        CopyFile(dir.path("base.flc"), file);
        Pages pages = original;
        const std::string image = WritePng(dir, "new", size.width, size.height, fresh);
        for (const Edit& edit : kEdits) {
            ApplyEdit(edit, file, image, fresh, &pages);
            ExpectReadersShow(dir, file, size.width, size.height, pages);
        }
    }
}

// Real files written by other programs (FLI ones through their FLC copies), edited through the
// tool: ffmpeg's frames of the edited file are its frames of the file before the edit with the
// edit made to them, and the last is page 1 again. Only ffmpeg's own decoding is compared.
TEST(IndependentReaders, EveryEditOfARealFileEndsOnPageOneInFfmpeg) {
    REQUIRE_READERS();
    const struct {
        const char* name;
        uint32_t width, height;
        bool fli;
    } samples[] = {{"maxr_saveload.flc", 128, 256, false},
                   {"pillow_2422.flc", 320, 200, false},
                   {"animpro_ANN2.FLI", 320, 200, true}};
    for (const auto& s : samples) {
        TempDir dir;
        const std::string original = std::string(FLIC_SAMPLES_DIR) + "/" + s.name;
        // The tool edits FLC files only: an FLI file is edited as its FLC copy.
        const std::string base = dir.path("base.flc");
        if (s.fli) {
            Flic({"convert", original, base, "-q"});
        } else {
            CopyFile(original, base);
        }
        const FfmpegRun before = DecodeWithFfmpeg(dir, base, s.width, s.height);
        ASSERT_TRUE(before.ran) << before.log;
        ASSERT_GE(before.frames.size(), 3u) << s.name;
        // The pages as ffmpeg shows them, without their closing frame.
        const std::vector<Bytes> shown(before.frames.begin(), before.frames.end() - 1);
        MadePages made(s.width, s.height, 5);
        Page fresh = made.Random();
        const std::string image = WritePng(dir, "new", s.width, s.height, fresh);
        for (const Edit& edit : kEdits) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << edit.name);
            const std::string file = dir.path("edit.flc");
            CopyFile(base, file);
            std::vector<Bytes> pages = shown;
            ApplyEdit(edit, file, image, Rgb(fresh), &pages);
            const FfmpegRun after = DecodeWithFfmpeg(dir, file, s.width, s.height);
            ASSERT_TRUE(after.ran) << after.log;
            ASSERT_EQ(after.frames.size(), pages.size() + 1);
            for (size_t k = 0; k < pages.size(); ++k) {
                EXPECT_TRUE(after.frames[k] == pages[k]) << "page " << k + 1;
            }
            EXPECT_TRUE(after.frames.back() == pages.front()) << "the last frame is not page 1";
            const ToolRun check = RunFlic({"check", file});
            EXPECT_EQ(check.output.find("no closing frame"), std::string::npos) << check.output;
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace flictools
