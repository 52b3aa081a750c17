// What collections hold, through the tool: files cut short and chunks of a game's own types read
// leniently by the reading commands (one note, exit 0; --strict refuses), flic repair of every
// damaged sample and of cut files in place, and the sound between X-COM's frames, each checked
// against ffmpeg (and the repaired files against Pillow too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/format.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::ReadFileBytes;
using flictest::SamplePath;
using flictest::TempDir;
using flictest::WriteFileBytes;

// Makes a path one word for the shell, so spaces in it do no harm. The path itself must hold no
// single quote, as that would end the word early.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Reads four bytes, lowest first. The top byte is widened to uint32_t before the shift because
// 0x80 or more shifted by 24 would not fit a signed int. The caller makes sure that at + 4 bytes
// exist.
uint32_t U32At(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The tests use it to prove that a note is printed once and not repeated.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every frame ffmpeg shows, as RGB.
std::vector<Bytes> FfmpegFrames(const TempDir& dir, const std::string& path, uint32_t width,
                                uint32_t height) {
    const std::string out = dir.path("ffmpeg.rgb");
    // The output name is the same on every call, so a file left by an earlier call would pass for
    // this one's frames if ffmpeg wrote nothing.
    std::filesystem::remove(out);
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so each
    // decoded frame gives one picture. The exit status is not looked at: a damaged file may end in
    // an error and still have given frames.
    RunShell("ffmpeg -nostdin -v error -i " + Quote(path) +
             " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + Quote(out));
    std::vector<Bytes> frames;
    // No file counts as no frames, which is how the repair test learns that ffmpeg could read
    // nothing either.
    if (!std::filesystem::exists(out)) return frames;
    const Bytes all = ReadFileBytes(out);
    const size_t size = size_t{width} * height * 3;
    // A raw stream has no marks between pictures, so it is cut by size alone: 320 x 200 x 3 is
    // 192000 bytes a frame. A partial frame at the end is dropped, and a size of zero would
    // otherwise never move on.
    for (size_t at = 0; size > 0 && at + size <= all.size(); at += size) {
        frames.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(at + size));
    }
    return frames;
}

// The pages flic export wrote into `folder`, as RGB.
std::vector<Bytes> ExportedPages(const std::string& folder, size_t count) {
    std::vector<Bytes> pages;
    // Pages are numbered from 1 with four digits, so the first is page-0001.png. The result counts
    // from 0, which puts page k at index k - 1.
    for (size_t k = 1; k <= count; ++k) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04zu.png", k);
        pages.push_back(ReadRgbPng(folder + name).rgb);
    }
    return pages;
}

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    // With the error code a folder that does not exist gives the end iterator, and so a count of
    // 0, instead of an exception.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         it != std::filesystem::directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

// The sample with the type of its `nth` chunk of `type` changed to `to`.
Bytes WithChunkType(const Bytes& file, uint16_t type, int nth, uint16_t to) {
    Bytes out = file;
    const FlicHeader header = flictest::HeaderOf(file);
    // A first-frame offset of zero means that the header does not give one, and the frames are
    // then taken to follow the header directly.
    size_t at = header.oframe1 == 0 ? kFlicHeaderSize : header.oframe1;
    int seen = 0;
    // Walks frame by frame on the sizes stored in the file, and chunk by chunk within each. The
    // input must be a well-formed file, since a stored size of zero would keep the walk in one
    // place.
    while (at + kFrameHeaderSize <= out.size()) {
        const uint32_t size = U32At(out, at);
        const uint16_t chunks = out[at + 6] | out[at + 7] << 8;
        size_t c = at + kFrameHeaderSize;
        for (uint16_t k = 0; k < chunks && c + kChunkHeaderSize <= out.size(); ++k) {
            // The type sits in bytes 4 and 5, after the chunk's size. seen goes up only on a chunk
            // of the wanted type, and nth counts from 0, so nth = 1 changes the second such chunk.
            if ((out[c + 4] | out[c + 5] << 8) == type && seen++ == nth) {
                out[c + 4] = static_cast<uint8_t>(to);
                out[c + 5] = static_cast<uint8_t>(to >> 8);
                return out;
            }
            c += U32At(out, c);
        }
        at += size;
    }
    // Reached when there are fewer than nth + 1 chunks of the type; the copy is then the same as
    // the input.
    return out;
}

struct DamagedFile {
    const char* what;
    Bytes bytes;
    // FfmpegFrames needs these to cut the raw stream into pictures, so they must match the size in
    // the file's header.
    uint32_t width, height;
    std::string note;  // what the one note says
    int shift = 0;     // FLI colours are compared in their six bits: ffmpeg widens them its way
};

// The same pictures, colours compared in their top 8 - shift bits.
bool SamePicture(const Bytes& a, const Bytes& b, int shift) {
    if (a.size() != b.size()) return false;
    // With shift 2, 252 and 255 both become 63 and count as equal, while 251 becomes 62 and does
    // not. With shift 0 every byte must match exactly.
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >> shift) != (b[i] >> shift)) return false;
    }
    return true;
}

// Three kinds of damage: a cut at a known byte, a cut whose place depends on the sample's length
// (so its note is matched without the number), and a whole file in which one chunk has a type the
// reader passes over.
std::vector<DamagedFile> DamagedFiles() {
    const Bytes flc = ReadFileBytes(SamplePath("pillow_2422.flc"));
    const Bytes fli = ReadFileBytes(SamplePath("pillow_a.fli"));
    return {
        {"a 27-page FLC cut at 10000 bytes", Bytes(flc.begin(), flc.begin() + 10000), 320, 200,
         "the file ends at byte 10000, inside page 10's record"},
        {"an FLI cut in half", Bytes(fli.begin(), fli.begin() + static_cast<long>(fli.size() / 2)),
         320, 200, "the file ends at byte", 2},
        {"a DELTA_FLC chunk of type 99", WithChunkType(flc, CHUNK_DELTA_FLC, 1, 99), 320, 200,
         "passed over chunks of type 99"},
    };
}

TEST(FlicLenient, ReadingCommandsWriteThePagesFfmpegShowsWithOneNote) {
    TempDir dir;
    const std::string file = dir.path("damaged.flc");
    for (const DamagedFile& damaged : DamagedFiles()) {
        SCOPED_TRACE(damaged.what);
        WriteFileBytes(file, damaged.bytes);
        // ffmpeg reads the same damaged bytes and serves as the reference. It must show something,
        // or the page comparison below would prove nothing.
        const std::vector<Bytes> shown = FfmpegFrames(dir, file, damaged.width, damaged.height);
        ASSERT_FALSE(shown.empty());
        const std::string folder = dir.path("pages");
        // Pages of the previous case would otherwise be counted by FilesIn and compared as if they
        // belonged to this one.
        std::filesystem::remove_all(folder);
        const SplitRun exported = RunFlicSplit({"export", file, folder});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(Count(exported.err, "note: "), 1u) << exported.err;
        EXPECT_TRUE(Contains(exported.err, damaged.note)) << exported.err;
        // ffmpeg shows the closing frame too when the file still holds it.
        const size_t pages = FilesIn(folder);
        // Stops the test on any other count, because the loop below indexes both lists up to
        // pages.
        ASSERT_TRUE(shown.size() == pages || shown.size() == pages + 1) << shown.size();
        const std::vector<Bytes> ours = ExportedPages(folder, pages);
        for (size_t k = 0; k < pages; ++k) {
            EXPECT_TRUE(SamePicture(ours[k], shown[k], damaged.shift)) << "page " << k + 1;
        }

        // gif reads the file twice and still says it once.
        const std::string gif = dir.path("out.gif");
        std::filesystem::remove(gif);
        const SplitRun animated = RunFlicSplit({"gif", file, gif});
        EXPECT_EQ(animated.status, 0) << animated.err;
        EXPECT_EQ(Count(animated.err, "note: "), 1u) << animated.err;
        for (const char* command : {"export", "gif", "webp", "sheet", "convert"}) {
            // Each command gets an output name of its own kind: a folder for export, a PNG for
            // sheet, and the matching extension for the rest.
            const std::string out = std::string(command) == "export"    ? dir.path("strict")
                                    : std::string(command) == "gif"     ? dir.path("strict.gif")
                                    : std::string(command) == "webp"    ? dir.path("strict.webp")
                                    : std::string(command) == "convert" ? dir.path("strict.flc")
                                                                        : dir.path("strict.png");
            const ToolRun strict = RunFlic({command, file, out, "--strict"});
            EXPECT_EQ(strict.status, 1) << command << ": " << strict.output;
        }
        // check still calls it damaged, and names the way out.
        const ToolRun checked = RunFlic({"check", file});
        EXPECT_EQ(checked.status, 1) << checked.output;
        EXPECT_TRUE(Contains(checked.output, "flic repair")) << checked.output;
    }
}

// Pillow's count of the frames it shows and whether every one decoded.
std::string PillowFrames(const TempDir& dir, const std::string& path) {
    // The count is printed last, after every frame has been sought and loaded. A frame that fails
    // to decode raises an exception first, so the line "frames N" stands for N good frames.
    const std::string script = dir.path("frames.py");
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image\n"
                             "im = Image.open(sys.argv[1])\n"
                             "for i in range(im.n_frames):\n"
                             "    im.seek(i)\n"
                             "    im.load()\n"
                             "print('frames', im.n_frames)\n";
    // Error output is joined in, so a Python traceback appears in the text that the caller checks.
    return RunShell(std::string(FLIC_PYTHON) + " " + Quote(script) + " " + Quote(path) + " 2>&1")
        .output;
}

TEST(FlicRepair, EveryDamagedSampleIsRepairedOrRefusedForHavingNoPage) {
    TempDir dir;
    int repaired = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SamplePath("bad"))) {
        const std::string in = entry.path().string();
        SCOPED_TRACE(in);
        const std::string out = dir.path("repaired.flc");
        // Cleared for each sample so that the check for a missing output after a refusal is about
        // this run, not an earlier success.
        std::filesystem::remove(out);
        const ToolRun run = RunFlic({"repair", in, out});
        if (run.status != 0) {
            // Nothing to keep: not even page 1 reads, here or in ffmpeg.
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_TRUE(Contains(run.output, "not even page 1") ||
                        Contains(run.output, "cannot read"))
                << run.output;
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_TRUE(FfmpegFrames(dir, in, 320, 200).empty());
            continue;
        }
        ++repaired;
        const ToolRun checked = RunFlic({"check", out});
        EXPECT_EQ(checked.status, 0) << checked.output;
        // The repaired file shows the pages the lenient reader gives of the damaged one.
        const std::string before = dir.path("before");
        const std::string after = dir.path("after");
        std::filesystem::remove_all(before);
        std::filesystem::remove_all(after);
        ASSERT_EQ(RunFlic({"export", in, before}).status, 0);
        // Strict on purpose: a repaired file must read without any of the leniency that the
        // damaged one needed.
        ASSERT_EQ(RunFlic({"export", out, after, "--strict"}).status, 0);
        const size_t pages = FilesIn(before);
        ASSERT_EQ(FilesIn(after), pages);
        // The header's frame count covers the pages only; the closing frame, which leads back to
        // page 1, is not in it.
        const FlicHeader header = flictest::HeaderOf(ReadFileBytes(out));
        EXPECT_EQ(header.frames, pages);
        const std::vector<Bytes> ours = ExportedPages(before, pages);
        EXPECT_TRUE(ExportedPages(after, pages) == ours);
        const std::vector<Bytes> shown = FfmpegFrames(dir, out, header.width, header.height);
        // ffmpeg shows the closing frame as one more picture, so 5 pages give 6. A file with a
        // single page is expected to have none and gives 1.
        ASSERT_EQ(shown.size(), pages + (pages > 1 ? 1 : 0));  // and the closing frame
        const int shift = header.type == FLIC_TYPE_FLI ? 2 : 0;
        for (size_t k = 0; k < pages; ++k) {
            EXPECT_TRUE(SamePicture(shown[k], ours[k], shift)) << "page " << k + 1;
        }
        EXPECT_TRUE(Contains(PillowFrames(dir, out), "frames " + std::to_string(pages)));
    }
    // Without this the test would pass on an empty folder, or if repair refused every sample.
    EXPECT_GT(repaired, 0);
}

TEST(FlicRepair, InPlaceGivesAFileThatCheckPassesAndEditsTake) {
    TempDir dir;
    const std::string file = dir.path("anim.flc");
    const std::string image = dir.path("x.png");
    // A picture of 320 x 200, the size of all the damaged samples, with every pixel set to colour
    // 1. It is what append is given before and after the repair.
    WritePalettisedPngFile(image, 320, 200, Bytes(320 * 200, 1), Bytes(768, 90), 256);
    for (const DamagedFile& damaged : DamagedFiles()) {
        SCOPED_TRACE(damaged.what);
        WriteFileBytes(file, damaged.bytes);
        const std::string folder = dir.path("pages");
        // The pages are exported before the repair because it overwrites the file; they are what
        // the repaired file is compared with afterwards.
        std::filesystem::remove_all(folder);
        ASSERT_EQ(RunFlic({"export", file, folder}).status, 0);
        const size_t pages = FilesIn(folder);
        EXPECT_EQ(RunFlic({"append", file, image}).status, 1);  // refused while damaged

        const SplitRun run = RunFlicSplit({"repair", file});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, "repaired: " + std::to_string(pages) + " pages")) << run.err;
        // The header lies at the start and survives a cut, so it still tells how many pages there
        // were. If 9 of 27 can be read, the message must say "18 of the 27 pages". When no page is
        // lost there is nothing to look for.
        const uint32_t promised = flictest::HeaderOf(damaged.bytes).frames;
        if (pages < promised) {
            EXPECT_TRUE(Contains(run.err, std::to_string(promised - pages) + " of the " +
                                              std::to_string(promised) + " pages"))
                << run.err;
        }
        const ToolRun checked = RunFlic({"check", file});
        EXPECT_EQ(checked.status, 0) << checked.output;
        const std::string again = dir.path("again");
        std::filesystem::remove_all(again);
        ASSERT_EQ(RunFlic({"export", file, again, "--strict"}).status, 0);
        EXPECT_TRUE(ExportedPages(again, pages) == ExportedPages(folder, pages));
        EXPECT_EQ(RunFlic({"append", file, image}).status, 0);
    }
    // A file of which not even page 1 can be read is left as it is.
    const Bytes whole = ReadFileBytes(SamplePath("pillow_2422.flc"));
    // 1000 bytes keep the header but not the whole of the first page.
    const Bytes cut(whole.begin(), whole.begin() + 1000);
    WriteFileBytes(file, cut);
    const ToolRun refused = RunFlic({"repair", file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, "not even page 1")) << refused.output;
    // Compared byte for byte, since a refused repair in place must not have touched the only copy.
    EXPECT_EQ(ReadFileBytes(file), cut);
}

// maxr_saveload.flc with a sound record of 1470 samples (a frame's worth at 15 frames a second)
// in front of every frame, as X-COM's animations have them. `samples` receives the sound.
Bytes WithSound(Bytes* samples) {
    const Bytes plain = ReadFileBytes(SamplePath("maxr_saveload.flc"));
    // The header is copied unchanged, so its fields still describe the file without sound.
    Bytes file(plain.begin(), plain.begin() + kFlicHeaderSize);
    size_t at = kFlicHeaderSize;
    for (uint32_t k = 0; at + kFrameHeaderSize <= plain.size(); ++k) {
        flictest::ByteBuilder sound;
        // The size field holds the number of samples alone, without the header of 4 + 2 + 10 = 16
        // bytes, so a record takes 1486 bytes. A frame's size, used below, does include its own
        // header.
        sound.u32(1470).u16(SOUND_TYPE).fill(10, 0);
        // The start value moves by 7 with each record, so records lost, repeated or out of order
        // would show in the comparison. Values wrap at 256: record 1 starts at 7 and reaches 0 at
        // sample 83.
        for (uint32_t i = 0; i < 1470; ++i) sound.u8((k * 7 + i * 3) & 0xFF);
        file.insert(file.end(), sound.data().begin(), sound.data().end());
        // Only the samples are collected, without the record headers, as that is what the WAV file
        // must hold.
        samples->insert(samples->end(), sound.data().begin() + kSoundHeaderSize,
                        sound.data().end());
        const uint32_t size = U32At(plain, at);
        file.insert(file.end(), plain.begin() + static_cast<long>(at),
                    plain.begin() + static_cast<long>(at + size));
        at += size;
    }
    return file;
}

TEST(FlicAudio, WritesTheSamplesFfmpegGivesAndInfoSaysThereIsSound) {
    TempDir dir;
    Bytes samples;
    const std::string file = dir.path("xcom.flc");
    WriteFileBytes(file, WithSound(&samples));
    const std::string wav = dir.path("sound.wav");
    const ToolRun run = RunFlic({"audio", file, wav});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, std::to_string(samples.size()) + " samples")) << run.output;
    // The sound is taken by two ways, from the WAV that flic wrote and from the animation
    // directly, both as raw unsigned bytes. Both must equal the samples that WithSound put in.
    const ToolRun fromWav =
        RunShellStdout("ffmpeg -nostdin -v error -i " + Quote(wav) + " -f u8 -");
    const ToolRun fromFlic =
        RunShellStdout("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:a -f u8 -");
    EXPECT_EQ(fromFlic.output.size(), samples.size());
    EXPECT_EQ(fromWav.output, fromFlic.output);
    EXPECT_EQ(Bytes(fromWav.output.begin(), fromWav.output.end()), samples);
    const ToolRun probe = RunShellStdout(
        "ffprobe -v error -show_entries stream=sample_rate,channels,codec_name -of csv=p=0 " +
        Quote(wav));
    // One channel of 8-bit samples at 22050 a second, which is 1470 samples for each frame at 15
    // frames a second.
    EXPECT_TRUE(Contains(probe.output, "pcm_u8,22050,1")) << probe.output;

    // info says there is sound, lists the records, and the pages are ffmpeg's.
    const SplitRun info = RunFlicSplit({"info", file});
    // There is a record before each of the 30 pages and one before the closing frame, hence 31
    // records and 31 x 1470 = 45570 samples.
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(
        info.out, "sound        " + std::to_string(samples.size()) + " samples in 31 records"))
        << info.out;
    EXPECT_EQ(Count(info.out, " SOUND "), 31u) << info.out;
    EXPECT_TRUE(Contains(info.out, "closing")) << info.out;
    const SplitRun json = RunFlicSplit({"info", "--json", file});
    EXPECT_TRUE(Contains(json.out, "\"sound\": {\"records\": 31")) << json.out;
    const std::string folder = dir.path("pages");
    ASSERT_EQ(RunFlic({"export", file, folder}).status, 0);
    ASSERT_EQ(FilesIn(folder), 30u);
    const std::vector<Bytes> shown = FfmpegFrames(dir, file, 128, 256);
    // One more than the 30 exported pages: ffmpeg shows the closing frame and export leaves it
    // out.
    ASSERT_EQ(shown.size(), 31u);
    const std::vector<Bytes> ours = ExportedPages(folder, 30);
    for (size_t k = 0; k < 30; ++k) EXPECT_TRUE(SamePicture(ours[k], shown[k], 0)) << k + 1;

    // check reads as the module does, which takes the sound records as frames, and says so.
    const ToolRun checked = RunFlic({"check", file});
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(Contains(checked.output, "31 sound records between the frames")) << checked.output;

    // The sample as it was before WithSound added records: having no sound is reported as a
    // failure with its own message.
    const ToolRun silent = RunFlic({"audio", SamplePath("maxr_saveload.flc"), wav});
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(Contains(silent.output, "holds no sound records")) << silent.output;
}

}  // namespace
}  // namespace flictools
