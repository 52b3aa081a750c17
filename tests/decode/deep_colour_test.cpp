// Deep-colour FLC files (15, 16 and 24 bits, and the extended type's DTA chunks), made here with
// the byte builder and decoded by the core's deep replay: each page against ffmpeg's picture of
// the same frame, the pixel layouts against hand-worked values, and damaged payloads refused or
// clipped without a write outside the canvas.
#include "container/deep_colour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container/file_io.h"
#include "decode/deep_chunk_decoders.h"
#include "decode/deep_frames.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// A picture in the file's own pixel bytes, rows back to back, and builders of the chunks that
// carry it.
struct DeepPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelBytes = 2;
    Bytes bytes;
    const uint8_t* Pixel(uint32_t x, uint32_t y) const {
        return bytes.data() + (static_cast<size_t>(y) * width + x) * pixelBytes;
    }
};

DeepPicture Pattern(uint32_t width, uint32_t height, uint32_t pixelBytes, uint32_t seed) {
    DeepPicture p{width, height, pixelBytes,
                  PatternBytes(size_t{width} * height * pixelBytes, seed)};
    return p;
}

Bytes Append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows of an even number of pixels: at an odd width each row is followed by one unseen pixel.
Bytes CopyPayload(const DeepPicture& p) {
    ByteBuilder b;
    for (uint32_t y = 0; y < p.height; ++y) {
        b.bytes(Bytes(p.Pixel(0, y), p.Pixel(0, y) + p.width * p.pixelBytes));
        if (p.width % 2 != 0) b.fill(p.pixelBytes, 0xEE);
    }
    return b.data();
}

// Each row: a run of one byte over the first three bytes (splitting a word at 16 bits), then the
// rest of the row's bytes copied.
Bytes ByteRunPayload(const DeepPicture& p) {
    ByteBuilder b;
    const uint32_t rowBytes = p.width * p.pixelBytes;
    for (uint32_t y = 0; y < p.height; ++y) {
        b.u8(2);
        b.u8(3).u8(0x5A);
        b.u8(0x100 - (rowBytes - 3));
        b.bytes(Bytes(p.Pixel(0, y) + 3, p.Pixel(0, y) + rowBytes));
    }
    return b.data();
}

// Each row: two copies of its first pixel, then the rest of its pixels copied.
Bytes PixelRunPayload(const DeepPicture& p) {
    ByteBuilder b;
    for (uint32_t y = 0; y < p.height; ++y) {
        b.u8(2);
        b.u8(2).bytes(Bytes(p.Pixel(0, y), p.Pixel(1, y)));
        b.u8(0x100 - (p.width - 2));
        b.bytes(Bytes(p.Pixel(2, y), p.Pixel(0, y) + p.width * p.pixelBytes));
    }
    return b.data();
}

// Three lines: skip row 0; row 1 gets two pixels copied at column 1 and a run of two of a third
// at column 3; row 2 is an empty line; then one line skipped and row 4's first pixel set.
Bytes DeltaPayload(const DeepPicture& p) {
    ByteBuilder b;
    b.u16(3);
    b.u16(0xFFFF);
    b.u16(2);
    b.u8(1).u8(2).bytes(Bytes(p.Pixel(1, 1), p.Pixel(3, 1)));
    b.u8(0).u8(0xFE).bytes(Bytes(p.Pixel(4, 1), p.Pixel(4, 1) + p.pixelBytes));
    b.u16(0);
    b.u16(0xFFFF);
    b.u16(1);
    b.u8(0).u8(1).bytes(Bytes(p.Pixel(0, 4), p.Pixel(1, 4)));
    return b.data();
}

struct DeepFile {
    const char* what;
    uint16_t type;
    uint16_t depth;
    std::vector<std::vector<Bytes>> frames;  // the chunks of each frame
};

constexpr uint32_t kWidth = 5;  // odd, so that copied rows carry their unseen pixel
constexpr uint32_t kHeight = 6;

Bytes FileOf(const DeepFile& f) {
    HeaderFields fields;
    fields.type = f.type;
    fields.depth = f.depth;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.frames = static_cast<uint16_t>(f.frames.size());
    fields.speed = 40;
    std::vector<Bytes> records;
    for (const auto& chunks : f.frames) records.push_back(Frame(chunks));
    return FlicFile(fields, records);
}

// Every kind of image chunk a deep file may carry, in frames a file of `type` and `depth` holds.
DeepFile EveryChunkKind(const char* what, uint16_t type, uint16_t depth) {
    const uint32_t bytes = depth == 24 ? 3 : 2;
    const DeepPicture a = Pattern(kWidth, kHeight, bytes, 1);
    const DeepPicture b = Pattern(kWidth, kHeight, bytes, 2);
    const DeepPicture c = Pattern(kWidth, kHeight, bytes, 3);
    const DeepPicture d = Pattern(kWidth, kHeight, bytes, 4);
    const DeepPicture e = Pattern(kWidth, kHeight, bytes, 5);
    return DeepFile{
        what,
        type,
        depth,
        {
            // Palette chunks and a stamp are passed over.
            {FullPaletteChunk(PatternBytes(kPaletteBytes, 9)),
             Chunk(CHUNK_FLI_COPY, CopyPayload(a))},
            {Chunk(CHUNK_DELTA_FLC, DeltaPayload(b))},
            {Chunk(CHUNK_PSTAMP, ByteBuilder().u16(1).u16(1).u16(1).u32(7).u16(16).u8(5).data()),
             Chunk(CHUNK_BYTE_RUN, ByteRunPayload(c))},
            {Chunk(CHUNK_DTA_LC, DeltaPayload(d))},
            {Chunk(CHUNK_BLACK, {})},
            {Chunk(CHUNK_DTA_BRUN, PixelRunPayload(e)), Chunk(CHUNK_DELTA_FLC, DeltaPayload(a))},
            {Chunk(CHUNK_DTA_COPY, CopyPayload(b))},
            {},  // a frame of no chunks keeps the page
            {Chunk(CHUNK_COLOR_64, ByteBuilder().u16(1).u8(0).u8(1).fill(3, 9).data()),
             Chunk(CHUNK_DTA_LC, DeltaPayload(c))},
        }};
}

// ffmpeg's picture of every frame, as RGB; empty when ffmpeg is not there to ask.
std::vector<Bytes> FfmpegFrames(const std::string& path, size_t frameBytes, std::string* log) {
    std::vector<Bytes> frames;
    const std::string command = "ffmpeg -nostdin -v error -i '" + path +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>" + path +
                                ".log";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return frames;
    Bytes all;
    uint8_t block[4096];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof(block), pipe)) > 0)
        all.insert(all.end(), block, block + got);
    const int status = pclose(pipe);
    const Bytes said = ReadFileBytes(path + ".log");
    log->assign(said.begin(), said.end());
    if (status != 0) return {};
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes) {
        frames.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(at + frameBytes));
    }
    return frames;
}

bool FfmpegPresent() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

Bytes CanvasRgb(const DeepCanvas& canvas) {
    Bytes rgb(size_t{canvas.width()} * canvas.height() * 3);
    for (uint32_t y = 0; y < canvas.height(); ++y) {
        canvas.RowToRgb(y, rgb.data() + size_t{y} * canvas.width() * 3, 3);
    }
    return rgb;
}

// The pages of `bytes` as the deep replay shows them, in the order `order` asks for them.
std::vector<Bytes> DecodePages(const TempDir& dir, const Bytes& bytes,
                               const std::vector<uint32_t>& order, Result* failed) {
    const std::string path = dir.path("pages.flc");
    OpenFile file(OpenFixture(path, bytes, true));
    std::vector<Bytes> pages(order.size());
    FlicHeader header{};
    *failed = ReadFileHeader(file.get(), &header);
    if (*failed != RESULT_SUCCESS) return {};
    DeepDecoder decoder;
    *failed = decoder.Begin(header, file.get());
    if (*failed != RESULT_SUCCESS) return {};
    for (size_t k = 0; k < order.size(); ++k) {
        *failed = decoder.DecodeToPage(order[k]);
        if (*failed != RESULT_SUCCESS) return {};
        pages[k] = CanvasRgb(decoder.canvas());
    }
    return pages;
}

TEST(DeepColour, EveryPageAsFfmpegShowsIt) {
    if (!FfmpegPresent()) GTEST_SKIP() << "ffmpeg is not installed";
    const DeepFile files[] = {
        EveryChunkKind("FLC of 15 bits", FLIC_TYPE_FLC, 15),
        EveryChunkKind("FLC of 16 bits, 5-5-5 words", FLIC_TYPE_FLC, 16),
        EveryChunkKind("FLC of 24 bits", FLIC_TYPE_FLC, 24),
        EveryChunkKind("extended FLC of 15 bits", FLIC_TYPE_DTA, 15),
        EveryChunkKind("extended FLC of 16 bits, 5-6-5 words", FLIC_TYPE_DTA, 16),
        EveryChunkKind("extended FLC of 24 bits", FLIC_TYPE_DTA, 24),
    };
    TempDir dir;
    for (const DeepFile& f : files) {
        SCOPED_TRACE(f.what);
        const Bytes bytes = FileOf(f);
        const std::string path = dir.path("ffmpeg.flc");
        WriteFileBytes(path, bytes);
        std::string log;
        const std::vector<Bytes> shown = FfmpegFrames(path, size_t{kWidth} * kHeight * 3, &log);
        ASSERT_EQ(shown.size(), f.frames.size()) << log;
        EXPECT_EQ(log, "");

        std::vector<uint32_t> forward;
        for (uint32_t k = 1; k <= f.frames.size(); ++k) forward.push_back(k);
        Result r = RESULT_SUCCESS;
        const std::vector<Bytes> pages = DecodePages(dir, bytes, forward, &r);
        ASSERT_EQ(r, RESULT_SUCCESS);
        for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(pages[k], shown[k]) << "page " << k + 1;

        // Backwards, each page again from the last record that paints the whole picture.
        std::vector<uint32_t> backward(forward.rbegin(), forward.rend());
        const std::vector<Bytes> again = DecodePages(dir, bytes, backward, &r);
        ASSERT_EQ(r, RESULT_SUCCESS);
        for (size_t k = 0; k < again.size(); ++k) {
            EXPECT_EQ(again[k], shown[backward[k] - 1]) << "page " << backward[k] << " backwards";
        }
    }
}

TEST(DeepColour, PixelLayoutsWidenToEightBits) {
    struct Case {
        const char* what;
        uint16_t type, depth;
        Bytes pixel;
        Bytes rgb;
    } cases[] = {
        {"5-5-5 white", FLIC_TYPE_FLC, 15, {0xFF, 0x7F}, {255, 255, 255}},
        {"5-5-5, the top bit not used", FLIC_TYPE_FLC, 15, {0x01, 0x80}, {0, 0, 8}},
        {"5-5-5 levels 4, 17, 20", FLIC_TYPE_FLC, 15, {0x34, 0x12}, {33, 140, 165}},
        {"an FLC of depth 16 holds 5-5-5", FLIC_TYPE_FLC, 16, {0x34, 0x12}, {33, 140, 165}},
        {"5-6-5 levels 15, 63, 31", FLIC_TYPE_DTA, 16, {0xFF, 0x7F}, {123, 255, 255}},
        {"5-6-5 green 33", FLIC_TYPE_DTA, 16, {0x21, 0x04}, {0, 134, 8}},
        {"blue, green, red bytes", FLIC_TYPE_FLC, 24, {1, 2, 3}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderFields fields;
        fields.type = c.type;
        fields.depth = c.depth;
        fields.width = 1;
        fields.height = 1;
        DeepCanvas canvas;
        ASSERT_EQ(canvas.SetUp(MakeHeader(fields)), RESULT_SUCCESS);
        Payload payload(c.pixel.data(), static_cast<uint32_t>(c.pixel.size()));
        ASSERT_EQ(DecodeDeepCopy(&canvas, payload), RESULT_SUCCESS);
        Bytes rgba(4);
        canvas.RowToRgb(0, rgba.data(), 4);
        EXPECT_EQ(rgba, Append(c.rgb, {255}));
    }
}

TEST(DeepColour, HeadersThatAreDeep) {
    struct Case {
        const char* what;
        uint16_t type, frames, width, height, depth;
        Result expected;
        DeepLayout layout;
    } cases[] = {
        {"FLC of 15 bits", FLIC_TYPE_FLC, 1, 8, 8, 15, RESULT_SUCCESS, DeepLayout::kRgb555},
        {"FLC of 16 bits", FLIC_TYPE_FLC, 1, 8, 8, 16, RESULT_SUCCESS, DeepLayout::kRgb555},
        {"FLC of 24 bits", FLIC_TYPE_FLC, 1, 8, 8, 24, RESULT_SUCCESS, DeepLayout::kBgr24},
        {"extended of 16 bits", FLIC_TYPE_DTA, 1, 8, 8, 16, RESULT_SUCCESS, DeepLayout::kRgb565},
        {"extended of 24 bits", FLIC_TYPE_DTA, 1, 8, 8, 24, RESULT_SUCCESS, DeepLayout::kBgr24},
        {"FLC of 8 bits is palettised", FLIC_TYPE_FLC, 1, 8, 8, 8, RESULT_BAD_FORMAT,
         DeepLayout::kNone},
        {"FLC of 32 bits", FLIC_TYPE_FLC, 1, 8, 8, 32, RESULT_BAD_FORMAT, DeepLayout::kNone},
        {"FLI of 16 bits is read as 8", FLIC_TYPE_FLI, 1, 8, 8, 16, RESULT_BAD_FORMAT,
         DeepLayout::kNone},
        {"extended of 8 bits", FLIC_TYPE_DTA, 1, 8, 8, 8, RESULT_BAD_FORMAT, DeepLayout::kNone},
        {"one frame too many", FLIC_TYPE_FLC, 4001, 8, 8, 15, RESULT_BAD_FORMAT,
         DeepLayout::kRgb555},
        {"16 bits at the byte budget", FLIC_TYPE_FLC, 1, 16384, 8192, 16, RESULT_SUCCESS,
         DeepLayout::kRgb555},
        {"16 bits one row past it", FLIC_TYPE_FLC, 1, 16384, 8193, 16, RESULT_BAD_FORMAT,
         DeepLayout::kRgb555},
        {"24 bits of 16384 x 8192", FLIC_TYPE_FLC, 1, 16384, 8192, 24, RESULT_BAD_FORMAT,
         DeepLayout::kBgr24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderFields fields;
        fields.type = c.type;
        fields.frames = c.frames;
        fields.width = c.width;
        fields.height = c.height;
        fields.depth = c.depth;
        const FlicHeader header = MakeHeader(fields);
        EXPECT_EQ(DeepLayoutOf(header), c.layout);
        EXPECT_EQ(ValidateDeepHeader(header), c.expected);
    }
}

// Payloads that reach outside the picture are clipped to it (and counted); payloads that end
// early refuse the chunk. Either way nothing is written outside the canvas (the sanitizer build
// checks that), and the pixels inside are the ones the payload gives.
TEST(DeepColour, DamagedPayloadsStayInsideTheCanvas) {
    HeaderFields fields;
    fields.depth = 15;
    fields.width = 2;
    fields.height = 2;
    using Decode = Result (*)(DeepCanvas*, Payload&, ChunkDamage*);
    struct Case {
        const char* what;
        Decode decode;  // null for the copy
        Bytes payload;
        Result expected;
        uint32_t rowsPastWidth, linesPastPicture;
        Bytes picture;  // the canvas's bytes afterwards
    } cases[] = {
        {"a byte run longer than the row", DecodeDeepByteRun,
         ByteBuilder().u8(0).u8(6).u8(0x11).u8(0).u8(4).u8(0x22).data(), RESULT_SUCCESS, 1, 0,
         Bytes{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}},
        {"a pixel run longer than the row", DecodeDeepPixelRun,
         ByteBuilder().u8(0).u8(3).u16(0x0102).u8(0).u8(0xFE).u16(5).u16(6).data(), RESULT_SUCCESS,
         1, 0, Bytes{2, 1, 2, 1, 5, 0, 6, 0}},
        {"a delta line past the last row, a packet past the row's end", DecodeDeepDelta,
         ByteBuilder()
             .u16(2)
             .u16(0xFFFF)
             .u16(1)
             .u8(1)
             .u8(2)
             .u16(0x0A0B)
             .u16(0x0C0D)
             .u16(0xFF00)
             .u16(1)
             .u8(0)
             .u8(0xFF)
             .u16(7)
             .data(),
         RESULT_SUCCESS, 1, 1, Bytes{0, 0, 0, 0, 0, 0, 0x0B, 0x0A}},
        {"a delta literal that ends early", DecodeDeepDelta,
         ByteBuilder().u16(1).u16(1).u8(0).u8(2).u16(0x0303).data(), RESULT_READ_FAILED, 0, 0,
         Bytes(8, 0)},
        {"a pixel run cut in its pixel", DecodeDeepPixelRun, ByteBuilder().u8(0).u8(2).u8(1).data(),
         RESULT_READ_FAILED, 0, 0, Bytes(8, 0)},
        {"a copy without its last row", nullptr,  // the copy, which counts nothing
         Bytes{1, 2, 3, 4}, RESULT_READ_FAILED, 0, 0, Bytes{1, 2, 3, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeepCanvas canvas;
        ASSERT_EQ(canvas.SetUp(MakeHeader(fields)), RESULT_SUCCESS);
        Payload payload(c.payload.data(), static_cast<uint32_t>(c.payload.size()));
        ChunkDamage damage;
        const Result r = c.decode != nullptr ? c.decode(&canvas, payload, &damage)
                                             : DecodeDeepCopy(&canvas, payload);
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(damage.rowsPastWidth, c.rowsPastWidth);
        EXPECT_EQ(damage.linesPastPicture, c.linesPastPicture);
        EXPECT_EQ(Bytes(canvas.Row(0), canvas.Row(0) + 8), c.picture);
    }
}

// The frame replay refuses what it cannot show: a chunk without meaning at these depths, a
// record the reader refuses; and a page that failed is not built on.
TEST(DeepColour, RefusedFramesAreNotBuiltOn) {
    const DeepPicture a = Pattern(kWidth, kHeight, 2, 1);
    const DeepPicture b = Pattern(kWidth, kHeight, 2, 2);
    DeepFile f{"DELTA_FLI in frame 2",
               FLIC_TYPE_FLC,
               15,
               {{Chunk(CHUNK_FLI_COPY, CopyPayload(a))},
                {Chunk(CHUNK_DELTA_FLC, DeltaPayload(b)), Chunk(CHUNK_DELTA_FLI, {0, 0, 0, 0})},
                {Chunk(CHUNK_DTA_LC, DeltaPayload(b))}}};
    TempDir dir;
    Result r = RESULT_SUCCESS;
    EXPECT_TRUE(DecodePages(dir, FileOf(f), {1, 2}, &r).empty());
    EXPECT_EQ(r, RESULT_BAD_FORMAT);

    const std::string path = dir.path("refused.flc");
    OpenFile file(OpenFixture(path, FileOf(f), true));
    FlicHeader header{};
    ASSERT_EQ(ReadFileHeader(file.get(), &header), RESULT_SUCCESS);
    DeepDecoder decoder;
    ASSERT_EQ(decoder.Begin(header, file.get()), RESULT_SUCCESS);
    ASSERT_EQ(decoder.DecodeToPage(1), RESULT_SUCCESS);
    const Bytes page1 = CanvasRgb(decoder.canvas());
    EXPECT_EQ(decoder.DecodeToPage(3), RESULT_BAD_FORMAT);
    EXPECT_EQ(decoder.pagesShown(), 0u);
    ASSERT_EQ(decoder.DecodeToPage(1), RESULT_SUCCESS);
    EXPECT_EQ(CanvasRgb(decoder.canvas()), page1);
    EXPECT_EQ(decoder.DecodeToPage(0), RESULT_BAD_FORMAT);
    EXPECT_EQ(decoder.DecodeToPage(4), RESULT_BAD_FORMAT);

    // A file that ends inside its last record.
    Bytes cut = FileOf(f);
    cut.resize(cut.size() - 20);
    EXPECT_TRUE(DecodePages(dir, cut, {1, 2, 3}, &r).empty());
    EXPECT_NE(r, RESULT_SUCCESS);
}

}  // namespace
}  // namespace flictest
