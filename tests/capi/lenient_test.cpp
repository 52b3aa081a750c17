// The C API's lenient reading against ffmpeg, which reads what collections hold the same way:
// files cut at every byte, chunks of unknown types, sound records between the frames, and the
// real samples cut at many points; and the strict default, which refuses them as the module
// does.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

struct ReaderCloser {
    void operator()(flic_reader* r) const { flic_close(r); }
};
using Reader = std::unique_ptr<flic_reader, ReaderCloser>;

bool HaveFfmpeg() {
    return std::system("ffmpeg -version > /dev/null 2>&1") == 0;
}

// Every frame ffmpeg shows of the file, as RGB (the closing frame too, when the file has it).
std::vector<Bytes> FfmpegFrames(const std::string& path, uint32_t width, uint32_t height) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + path +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - "
                                "2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<Bytes> frames;
    if (pipe == nullptr) return frames;
    const size_t size = size_t{width} * height * 3;
    Bytes frame(size);
    while (size > 0 && std::fread(frame.data(), 1, size, pipe) == size) frames.push_back(frame);
    pclose(pipe);
    return frames;
}

// The sound ffmpeg gives: its unsigned 8-bit samples.
Bytes FfmpegSamples(const std::string& path) {
    const std::string command =
        "ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -f u8 - 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    Bytes samples;
    if (pipe == nullptr) return samples;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        samples.insert(samples.end(), buffer, buffer + got);
    }
    pclose(pipe);
    return samples;
}

Reader Open(const Bytes& bytes, uint32_t flags, flic_result* result = nullptr) {
    flic_open_options options{sizeof(flic_open_options), flags};
    flic_reader* r = nullptr;
    const flic_result opened = flic_open_memory_ex(bytes.data(), bytes.size(), &options, &r);
    if (result != nullptr) *result = opened;
    return Reader(opened == FLIC_OK ? r : nullptr);
}

struct Read {
    std::vector<Bytes> rgb;
    flic_passed_over passed{};
};

// Every page the lenient reader gives, as RGB.
Read ReadLeniently(const Bytes& bytes) {
    Read read;
    Reader r = Open(bytes, FLIC_OPEN_LENIENT);
    EXPECT_TRUE(r);
    if (!r) return read;
    flic_info info{};
    EXPECT_EQ(flic_get_info(r.get(), &info), FLIC_OK);
    EXPECT_EQ(flic_get_passed_over(r.get(), &read.passed), FLIC_OK);
    for (uint32_t page = 0; page < info.pages; ++page) {
        Bytes rgb(size_t{info.width} * info.height * 3);
        EXPECT_EQ(flic_read_page_rgb(r.get(), page, FLIC_PIXELS_RGB, rgb.data(), info.width * 3,
                                     rgb.size()),
                  FLIC_OK)
            << "page " << page;
        read.rgb.push_back(rgb);
    }
    return read;
}

constexpr uint16_t kWidth = 4;
constexpr uint16_t kHeight = 2;

Bytes Picture(uint8_t seed) {
    Bytes pixels(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * seed) % 5);
    return pixels;
}

// COLOR_256 with one packet of the first five colours.
Bytes FiveColours() {
    ByteBuilder b;
    b.u16(1).u8(0).u8(5);
    for (int k = 0; k < 5; ++k) b.u8(40 * k).u8(255 - 50 * k).u8(17 * k + 3);
    return Chunk(CHUNK_COLOR_256, b.data());
}

// Three pages of FLI_COPY (page 1 with its colours) and a closing frame back to page 1;
// `extra` goes into page k's record before its picture. `ends` receives where each record ends.
Bytes SmallFile(const std::vector<std::vector<Bytes>>& extra = {},
                std::vector<size_t>* ends = nullptr) {
    std::vector<Bytes> records;
    for (int k = 0; k < 4; ++k) {
        std::vector<Bytes> chunks;
        if (k == 0) chunks.push_back(FiveColours());
        if (k < static_cast<int>(extra.size())) {
            chunks.insert(chunks.end(), extra[k].begin(), extra[k].end());
        }
        chunks.push_back(CopyChunk(Picture(static_cast<uint8_t>(k == 3 ? 1 : k + 1))));
        records.push_back(Frame(chunks));
    }
    HeaderFields fields;
    fields.frames = 3;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.speed = 70;
    if (ends != nullptr) {
        size_t at = kFlicHeaderSize;
        for (const Bytes& record : records) ends->push_back(at += record.size());
    }
    return FlicFile(fields, records);
}

// A sound record of `count` samples from `seed`.
Bytes SoundRecord(uint32_t count, uint8_t seed) {
    ByteBuilder b;
    b.u32(count).u16(SOUND_TYPE).fill(10, 0);
    for (uint32_t i = 0; i < count; ++i) b.u8((seed + 3 * i) & 0xFF);
    return b.data();
}

TEST(CapiLenient, EveryCutOfASmallFileGivesThePagesFfmpegShows) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    std::vector<size_t> ends;
    const Bytes whole = SmallFile({}, &ends);
    TempDir dir;
    const std::string path = dir.path("cut.flc");
    for (size_t cut = kFlicHeaderSize; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        WriteFileBytes(path, bytes);
        const Read read = ReadLeniently(bytes);
        const std::vector<Bytes> shown = FfmpegFrames(path, kWidth, kHeight);
        size_t whole_pages = 0;
        while (whole_pages < 3 && ends[whole_pages] <= cut) ++whole_pages;
        ASSERT_EQ(read.rgb.size(), whole_pages);
        // ffmpeg shows the closing frame as one more when the file holds it.
        ASSERT_EQ(shown.size(), whole_pages + (cut == whole.size() ? 1 : 0));
        for (size_t k = 0; k < whole_pages; ++k) EXPECT_EQ(read.rgb[k], shown[k]) << "page " << k;
        EXPECT_EQ(read.passed.ended, whole_pages < 3 ? 1u : 0u);
        EXPECT_EQ(read.passed.header_pages, 3u);
        // The record the file ends in (or before) is the one after the last whole page.
        if (whole_pages < 3) {
            EXPECT_EQ(read.passed.stop_offset,
                      whole_pages == 0 ? kFlicHeaderSize : ends[whole_pages - 1]);
        }
    }
}

TEST(CapiLenient, ChunksOfUnknownTypesArePassedOverAsFfmpegDoes) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    // A game's own chunk in page 2 and two in page 3, one of them empty.
    const Bytes file =
        SmallFile({{}, {Chunk(99, Bytes(9, 0xEE))}, {Chunk(0x5A5A, {}), Chunk(99, {1, 2})}});
    TempDir dir;
    const std::string path = dir.path("unknown.flc");
    WriteFileBytes(path, file);
    const Read read = ReadLeniently(file);
    const std::vector<Bytes> shown = FfmpegFrames(path, kWidth, kHeight);
    ASSERT_EQ(read.rgb.size(), 3u);
    ASSERT_EQ(shown.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(read.rgb[k], shown[k]) << "page " << k;
    EXPECT_EQ(read.passed.unknown_chunks, 3u);
    EXPECT_EQ(read.passed.first_unknown_type, 99u);
    EXPECT_EQ(read.passed.ended, 0u);

    // The default is the module's: page 1 reads, page 2 is refused.
    Reader strict = Open(file, 0);
    ASSERT_TRUE(strict);
    Bytes rgb(size_t{kWidth} * kHeight * 3);
    EXPECT_EQ(
        flic_read_page_rgb(strict.get(), 0, FLIC_PIXELS_RGB, rgb.data(), kWidth * 3, rgb.size()),
        FLIC_OK);
    EXPECT_EQ(
        flic_read_page_rgb(strict.get(), 1, FLIC_PIXELS_RGB, rgb.data(), kWidth * 3, rgb.size()),
        FLIC_ERROR_BAD_FORMAT);
    flic_passed_over none{};
    none.header_pages = 77;
    EXPECT_EQ(flic_get_passed_over(strict.get(), &none), FLIC_OK);
    EXPECT_EQ(none.header_pages, 0u);
}

TEST(CapiLenient, SoundRecordsBetweenTheFramesAreSteppedOver) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    // Sound first, as ffmpeg needs it to see the sound, then one record before every frame.
    const Bytes plain = SmallFile();
    Bytes file(plain.begin(), plain.begin() + kFlicHeaderSize);
    Bytes samples;
    size_t at = kFlicHeaderSize;
    for (uint8_t k = 0; at < plain.size(); ++k) {
        const Bytes sound = SoundRecord(100 + 7 * k, k);
        file.insert(file.end(), sound.begin(), sound.end());
        samples.insert(samples.end(), sound.begin() + kSoundHeaderSize, sound.end());
        const uint32_t size = plain[at] | plain[at + 1] << 8 | plain[at + 2] << 16;
        file.insert(file.end(), plain.begin() + static_cast<long>(at),
                    plain.begin() + static_cast<long>(at + size));
        at += size;
    }
    TempDir dir;
    const std::string path = dir.path("sound.flc");
    WriteFileBytes(path, file);
    const Read read = ReadLeniently(file);
    const std::vector<Bytes> shown = FfmpegFrames(path, kWidth, kHeight);
    ASSERT_EQ(read.rgb.size(), 3u);
    ASSERT_EQ(shown.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(read.rgb[k], shown[k]) << "page " << k;
    EXPECT_EQ(read.passed.sound_records, 1u);
    EXPECT_EQ(FfmpegSamples(path), samples);
}

// The records of a whole file: where each starts, by the sizes from its first frame on.
std::vector<size_t> RecordEnds(const Bytes& file) {
    const FlicHeader header = HeaderOf(file);
    std::vector<size_t> ends;
    size_t at = header.oframe1 == 0 ? kFlicHeaderSize : header.oframe1;
    while (at + kFrameHeaderSize <= file.size() && ends.size() < header.frames) {
        const uint32_t size =
            file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
        at += size;
        ends.push_back(at);
    }
    return ends;
}

TEST(CapiLenient, RealSamplesCutAtManyPointsGiveTheirWholePages) {
    const bool ffmpeg = HaveFfmpeg();
    TempDir dir;
    for (const auto& [name, expected] : ExpectedSamplePages()) {
        const Bytes whole = ReadFileBytes(SamplePath(name));
        const std::vector<size_t> ends = RecordEnds(whole);
        for (int step = 1; step <= 12; ++step) {
            const size_t cut = kFlicHeaderSize + (whole.size() - kFlicHeaderSize) * step / 13;
            SCOPED_TRACE(name + " cut at " + std::to_string(cut));
            const Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
            Reader r = Open(bytes, FLIC_OPEN_LENIENT);
            ASSERT_TRUE(r);
            flic_info info{};
            ASSERT_EQ(flic_get_info(r.get(), &info), FLIC_OK);
            size_t whole_pages = 0;
            while (whole_pages < ends.size() && ends[whole_pages] <= cut) ++whole_pages;
            ASSERT_EQ(info.pages, whole_pages);
            for (uint32_t page = 0; page < info.pages; ++page) {
                Bytes pixels(size_t{info.width} * info.height), palette(FLIC_PALETTE_BYTES);
                ASSERT_EQ(flic_read_page(r.get(), page, pixels.data(), info.width, pixels.size(),
                                         palette.data()),
                          FLIC_OK);
                EXPECT_EQ(MD5Hex(pixels), expected[page].pictureMd5) << "page " << page;
                EXPECT_EQ(MD5Hex(palette), expected[page].paletteMd5) << "page " << page;
            }
            if (ffmpeg) {
                const std::string path = dir.path("cut-" + name);
                WriteFileBytes(path, bytes);
                EXPECT_EQ(FfmpegFrames(path, info.width, info.height).size(), whole_pages);
            }
        }
    }
}

// Options this version does not know are refused, so that a caller learns early.
TEST(CapiLenient, UnknownOptionsAreRefused) {
    const Bytes file = SmallFile();
    flic_reader* r = nullptr;
    const flic_open_options unknownFlag{sizeof(flic_open_options), 2};
    const flic_open_options tooSmall{4, FLIC_OPEN_LENIENT};
    EXPECT_EQ(flic_open_memory_ex(file.data(), file.size(), &unknownFlag, &r),
              FLIC_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(flic_open_memory_ex(file.data(), file.size(), &tooSmall, &r),
              FLIC_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(r, nullptr);
    ASSERT_EQ(flic_open_memory_ex(file.data(), file.size(), nullptr, &r), FLIC_OK);
    flic_close(r);
}

}  // namespace
}  // namespace flictest
