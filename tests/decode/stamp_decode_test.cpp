// The three ways a PSTAMP chunk stores its picture, read back through fltGetStamp.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "stamp/stamp_read.h"
#include "tests/support/stamps_fixtures.h"

namespace flictest {
namespace {

constexpr uint8_t kCubeLevels[6] = {0, 42, 85, 128, 170, 213};

void ExpectSixCube(uint32_t handle) {
    const Bytes entries = PaletteEntries(handle);
    ASSERT_EQ(entries.size(), 216u * 4);
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                const size_t e = 4 * static_cast<size_t>(36 * r + 6 * g + b);
                EXPECT_EQ(entries[e], kCubeLevels[b]) << "entry " << e / 4;
                EXPECT_EQ(entries[e + 1], kCubeLevels[g]) << "entry " << e / 4;
                EXPECT_EQ(entries[e + 2], kCubeLevels[r]) << "entry " << e / 4;
                EXPECT_EQ(entries[e + 3], 0) << "entry " << e / 4;
            }
        }
    }
}

struct Stamp {
    int32_t result = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t palette = 0;
    Bytes pixels;
};

Stamp GetStamp(const std::string& path) {
    TestBitmap destination;
    StampRequest request{path.c_str(), destination.get()};
    Stamp stamp;
    stamp.result = fltGetStamp(&request);
    stamp.width = destination.get()->width;
    stamp.height = destination.get()->height;
    stamp.palette = destination.get()->palette;
    if (stamp.result == RESULT_SUCCESS) stamp.pixels = destination.Pixels();
    return stamp;
}

// A one-frame file of w x h whose first frame carries `stamp` before its picture.
Bytes FileWithStamp(const Bytes& stamp, uint16_t width = 8, uint16_t height = 4) {
    HeaderFields layout;
    layout.width = width;
    layout.height = height;
    const Bytes picture = PatternPixels(width, height, 3);
    return FlicFile(layout,
                    {Frame({stamp, FullPaletteChunk(PatternPixels(768, 1)), CopyChunk(picture)})});
}

// The pixels that `pixels` become when the kernel scales them to w x h.
Bytes Resized(int32_t fromWidth, int32_t fromHeight, const Bytes& pixels, int32_t width,
              int32_t height) {
    TestBitmap model;
    if (!model.Make(fromWidth, fromHeight, pixels)) return {};
    if (KernelResizeBitmap(model.get(), width, height, KERNEL_RESIZE_QUALITY) != RESULT_SUCCESS) {
        return {};
    }
    return model.Pixels();
}

// A translation table that moves every index, so that a missed or doubled lookup shows.
Bytes PermutationTable() {
    Bytes table(256);
    for (size_t v = 0; v < table.size(); ++v) table[v] = static_cast<uint8_t>(v * 37 + 11);
    return table;
}

Bytes Translated(const Bytes& pixels, const Bytes& table) {
    Bytes out(pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k) out[k] = table[pixels[k]];
    return out;
}

// A stamp that stores its own picture, uncompressed or as BYTE_RUN lines decoded by width, gives
// its bytes, is finished once and comes with the six-cube palette.
TEST(StampDecode, StoredStampGivesItsBytesAndTheCubePalette) {
    const struct {
        const char* name;
        uint16_t width, height;
        uint16_t type;
        Bytes pixels;
    } cases[] = {
        {"FLI_COPY", 100, 63, CHUNK_FLI_COPY, PatternPixels(100, 63, 7)},
        // 130 columns need two literal packets a row.
        {"BYTE_RUN", 130, 5, CHUNK_BYTE_RUN, PatternPixels(130, 5, 5, 1)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes payload =
            c.type == CHUNK_BYTE_RUN ? ByteRunPayload(c.pixels, c.width) : c.pixels;
        WriteFileBytes(dir.path("a.flc"),
                       FileWithStamp(StampChunk(c.width, c.height, c.type, payload)));
        KernelTestResetFailures();
        const Stamp stamp = GetStamp(dir.path("a.flc"));
        ASSERT_EQ(stamp.result, RESULT_SUCCESS);
        EXPECT_EQ(stamp.width, c.width);
        EXPECT_EQ(stamp.height, c.height);
        EXPECT_EQ(stamp.pixels, c.pixels);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_FINISH_STAMP), 1);
        ExpectSixCube(stamp.palette);
    }
}

TEST(StampDecode, SixCubeTableHasTwoHundredSixteenEntriesThenZeros) {
    uint8_t entries[1024];
    std::memset(entries, 0xEE, sizeof(entries));
    FillSixCubeEntries(entries);
    EXPECT_EQ(Bytes(entries + 4 * 216, entries + 1024), Bytes(4 * 40, 0));
    // Blue moves fastest, red slowest; the top level is 213, not 255.
    const Bytes entry1(entries + 4, entries + 8), entry6(entries + 24, entries + 28),
        entry36(entries + 144, entries + 148), entry215(entries + 860, entries + 864);
    EXPECT_EQ(entry1, (Bytes{42, 0, 0, 0}));
    EXPECT_EQ(entry6, (Bytes{0, 42, 0, 0}));
    EXPECT_EQ(entry36, (Bytes{0, 0, 42, 0}));
    EXPECT_EQ(entry215, (Bytes{213, 213, 213, 0}));
}

// An XLAT256 stamp is made from the first BYTE_RUN picture of the file, which here lies in the
// second frame, behind a prefix record and a first frame of other chunks that the scan passes.
struct TranslatedCase {
    const char* name;
    uint16_t pictureWidth, pictureHeight;
    uint16_t stampWidth, stampHeight;
};

class XlatStamp : public ::testing::TestWithParam<TranslatedCase> {};

TEST_P(XlatStamp, IsTheFirstByteRunPictureScaledAndTranslated) {
    const TranslatedCase& c = GetParam();
    const Bytes table = PermutationTable();
    // Every index 0..255 appears, so every table entry is used.
    const Bytes picture = PatternPixels(c.pictureWidth, c.pictureHeight, 1);
    const Bytes prefix = Frame({}, PREFIX_TYPE);
    HeaderFields layout;
    layout.width = c.pictureWidth;
    layout.height = c.pictureHeight;
    layout.frames = 3;
    layout.oframe1 = static_cast<uint32_t>(kFlicHeaderSize + prefix.size());
    const Bytes first =
        Frame({StampChunk(c.stampWidth, c.stampHeight, STAMP_XLAT256, table),
               FullPaletteChunk(PatternPixels(768, 1)), CopyChunk(Bytes(picture.size(), 9))});
    const Bytes second = Frame({ByteRunChunk(picture, c.pictureWidth)});
    TempDir dir;
    WriteFileBytes(dir.path("a.flc"), FlicFile(layout, {prefix, first, second}));

    KernelTestResetFailures();
    const Stamp stamp = GetStamp(dir.path("a.flc"));
    ASSERT_EQ(stamp.result, RESULT_SUCCESS);
    EXPECT_EQ(stamp.width, c.stampWidth);
    EXPECT_EQ(stamp.height, c.stampHeight);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_FINISH_STAMP), 0);
    const Bytes scaled =
        Resized(c.pictureWidth, c.pictureHeight, picture, c.stampWidth, c.stampHeight);
    ASSERT_EQ(scaled.size(), static_cast<size_t>(c.stampWidth) * c.stampHeight);
    EXPECT_EQ(stamp.pixels, Translated(scaled, table));
    ExpectSixCube(stamp.palette);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, XlatStamp,
    ::testing::Values(TranslatedCase{"UnscaledShowsEveryEntry", 16, 16, 16, 16},
                      TranslatedCase{"HalvedPicture", 64, 32, 32, 16},
                      TranslatedCase{"WiderThanTheUsualStamp", 240, 20, 120, 10},
                      TranslatedCase{"MuchWiderStamp", 600, 2, 300, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StampDecode, XlatStampWithoutAnyByteRunKeepsItsAllocatedPixels) {
    HeaderFields layout;
    layout.width = 8;
    layout.height = 4;
    layout.frames = 2;
    const Bytes first = Frame(
        {StampChunk(6, 3, STAMP_XLAT256, PermutationTable()), CopyChunk(PatternPixels(8, 4))});
    // A BYTE_RUN chunk in a record past the header's frame count is never looked at.
    const Bytes second = Frame({CopyChunk(PatternPixels(8, 4, 2))});
    const Bytes ring = Frame({ByteRunChunk(PatternPixels(8, 4), 8)});
    TempDir dir;
    WriteFileBytes(dir.path("a.flc"), FlicFile(layout, {first, second, ring}));

    const Stamp stamp = GetStamp(dir.path("a.flc"));
    ASSERT_EQ(stamp.result, RESULT_SUCCESS);
    EXPECT_EQ(stamp.width, 6);
    EXPECT_EQ(stamp.height, 3);
    TestBitmap fresh;
    ASSERT_TRUE(fresh.Make(6, 3));
    EXPECT_EQ(stamp.pixels, fresh.Pixels());
    ExpectSixCube(stamp.palette);
}

TEST(StampDecode, XlatStampFillsTheTable) {
    HeaderFields layout;
    const Bytes table = PermutationTable();
    const Bytes stampChunk = StampChunk(2, 1, STAMP_XLAT256, table);
    const Bytes file =
        FlicFile(layout, {Frame({stampChunk, ByteRunChunk(PatternPixels(4, 2), 4)})});
    TempDir dir;
    const std::string path = dir.path("a.flc");
    WriteFileBytes(path, file);
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    ASSERT_GE(handle, 0);
    FlicHeader header;
    ASSERT_EQ(KernelRead(handle, &header, kFlicHeaderSize), static_cast<int32_t>(kFlicHeaderSize));
    RecordReader reader;
    ASSERT_EQ(reader.Begin(handle), RESULT_SUCCESS);
    RecordSpan frame;
    ASSERT_EQ(reader.ReadRecord(kFlicHeaderSize, &frame), RESULT_SUCCESS);
    ChunkSpan chunk;
    ASSERT_EQ(reader.ReadChunk(frame, kFlicHeaderSize + kFrameHeaderSize, &chunk), RESULT_SUCCESS);
    uint8_t filled[256] = {};
    TestBitmap stamp;
    EXPECT_EQ(DecodeStamp(header, reader, chunk, filled, stamp.get()), RESULT_SUCCESS);
    EXPECT_EQ(Bytes(filled, filled + 256), table);
    EXPECT_EQ(stamp.Pixels(), Translated(Resized(4, 2, PatternPixels(4, 2), 2, 1), table));
    KernelClose(handle);
}

TEST(StampDecode, UnknownSubChunkIsRefusedAndLeavesNothingBehind) {
    for (const uint16_t type :
         {uint16_t{0}, uint16_t{4}, uint16_t{7}, uint16_t{17}, uint16_t{19}}) {
        SCOPED_TRACE(type);
        TempDir dir;
        const std::string path = dir.path("a.flc");
        WriteFileBytes(path, FileWithStamp(StampChunk(10, 6, type, PatternPixels(10, 6))));
        TestBitmap destination;
        ASSERT_TRUE(destination.Make(3, 2, PatternPixels(3, 2)));
        const Bytes record = destination.Record();
        const KernelLiveCounts before = LiveCounts();
        StampRequest request{path.c_str(), destination.get()};
        EXPECT_EQ(fltGetStamp(&request), RESULT_BAD_FORMAT);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
        EXPECT_EQ(destination.Record(), record);
        EXPECT_EQ(destination.Pixels(), PatternPixels(3, 2));
    }
}

// An XLAT256 stamp takes its picture from the file's own frames, which begin at the header's
// first frame offset: what lies between the file header and that offset is no frame of the file,
// whether it looks like one with a picture of its own or like no record at all.
TEST(StampDecode, XlatStampPictureComesFromTheFramesFromTheFirstFrameOffsetOn) {
    const Bytes table = PermutationTable();
    const Bytes picture = PatternPixels(16, 8, 1);
    const Bytes other = PatternPixels(16, 8, 5, 3);
    const struct {
        const char* name;
        Bytes gap;  // the bytes from offset 128 to the first frame
    } cases[] = {
        {"a frame with another picture", Frame({ByteRunChunk(other, 16)})},
        {"bytes that are no record", Bytes(24, 0)},
        {"a prefix record", Frame({}, PREFIX_TYPE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFields layout;
        layout.width = 16;
        layout.height = 8;
        layout.frames = 2;
        layout.oframe1 = static_cast<uint32_t>(kFlicHeaderSize + c.gap.size());
        const Bytes first =
            Frame({StampChunk(8, 4, STAMP_XLAT256, table), FullPaletteChunk(PatternPixels(768, 1)),
                   CopyChunk(Bytes(picture.size(), 9))});
        const Bytes second = Frame({ByteRunChunk(picture, 16)});
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), FlicFile(layout, {c.gap, first, second}));

        const Stamp stamp = GetStamp(dir.path("a.flc"));
        ASSERT_EQ(stamp.result, RESULT_SUCCESS);
        EXPECT_EQ(stamp.width, 8);
        EXPECT_EQ(stamp.height, 4);
        EXPECT_EQ(stamp.pixels, Translated(Resized(16, 8, picture, 8, 4), table));
        ExpectSixCube(stamp.palette);
    }
}

}  // namespace
}  // namespace flictest
