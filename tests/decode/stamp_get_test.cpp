// fltGetStamp: finding the PSTAMP chunk of the first frame, opening the file, failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "host/exports.h"
#include "tests/support/stamps_fixtures.h"

namespace flictest {
namespace {

const Bytes kStampPixels = PatternPixels(5, 3, 11);

Bytes CopyStampChunk() {
    return StampChunk(5, 3, CHUNK_FLI_COPY, kStampPixels);
}

Bytes OneFrameFile(const std::vector<Bytes>& chunks) {
    HeaderFields layout;
    return FlicFile(layout, {Frame(chunks)});
}

// A destination that already holds a picture, so that "untouched" means something.
struct Destination {
    TestBitmap bitmap;
    Bytes record;
    Destination() {
        EXPECT_TRUE(bitmap.Make(3, 2, PatternPixels(3, 2, 1, 200)));
        record = bitmap.Record();
    }
    bool Untouched() {
        return bitmap.Record() == record && bitmap.Pixels() == PatternPixels(3, 2, 1, 200);
    }
};

int32_t GetStampInto(const std::string& path, BitmapRecord* destination) {
    StampRequest request{path.c_str(), destination};
    return fltGetStamp(&request);
}

TEST(GetStamp, FindsTheStampBehindOtherChunksOfTheFirstFrame) {
    const Bytes palette = FullPaletteChunk(PatternPixels(768, 1));
    const Bytes picture = CopyChunk(PatternPixels(4, 2));
    const struct {
        const char* name;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"first", {CopyStampChunk(), palette, picture}},
        {"second", {palette, CopyStampChunk(), picture}},
        {"last", {palette, picture, CopyStampChunk()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), OneFrameFile(c.chunks));
        TestBitmap destination;
        ASSERT_EQ(GetStampInto(dir.path("a.flc"), destination.get()), RESULT_SUCCESS);
        EXPECT_EQ(destination.get()->width, 5);
        EXPECT_EQ(destination.get()->height, 3);
        EXPECT_EQ(PaletteEntries(destination.get()->palette).size(), 216u * 4);
    }
}

TEST(GetStamp, FirstFrameWithoutStampGivesNoStampAndLeavesTheDestination) {
    const Bytes palette = FullPaletteChunk(PatternPixels(768, 1));
    const Bytes picture = CopyChunk(PatternPixels(4, 2));
    HeaderFields two;
    two.frames = 2;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no chunks", OneFrameFile({})},
        {"picture only", OneFrameFile({palette, picture})},
        {"stamp in the second frame only",
         FlicFile(two, {Frame({palette, picture}), Frame({CopyStampChunk(), picture})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), c.file);
        Destination destination;
        const KernelLiveCounts before = LiveCounts();
        EXPECT_EQ(GetStampInto(dir.path("a.flc"), destination.bitmap.get()), RESULT_NO_STAMP);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
        EXPECT_TRUE(destination.Untouched());
    }
}

TEST(GetStamp, FirstFrameIsFoundThroughOframe1PastAPrefixRecord) {
    const Bytes prefix = Frame({CopyStampChunk()}, PREFIX_TYPE);
    HeaderFields layout;
    layout.oframe1 = static_cast<uint32_t>(kFlicHeaderSize + prefix.size());
    TempDir dir;
    // The prefix record carries a stamp too; the one of the first frame is the one read.
    const Bytes wide = StampChunk(7, 2, CHUNK_FLI_COPY, PatternPixels(7, 2));
    WriteFileBytes(dir.path("a.flc"), FlicFile(layout, {prefix, Frame({wide})}));
    TestBitmap destination;
    ASSERT_EQ(GetStampInto(dir.path("a.flc"), destination.get()), RESULT_SUCCESS);
    EXPECT_EQ(destination.get()->width, 7);
    EXPECT_EQ(destination.Pixels().size(), 14u);
}

TEST(GetStamp, ReadOnlyFileGivesItsStampThroughAReadOnlyOpen) {
    TempDir dir;
    const std::string path = dir.path("a.flc");
    WriteFileBytes(path, OneFrameFile({CopyStampChunk()}));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Bytes before = ReadFileBytes(path);
    TestBitmap destination;
    EXPECT_EQ(GetStampInto(path, destination.get()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestLastOpenFlags(), KERNEL_OPEN_READ);
    EXPECT_EQ(destination.get()->width, 5);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// The header check the other exports make: a file whose header is zeros but for oframe1, with a
// stamp where the first frame would be, is no FLIC file, and so are headers past the limits.
TEST(GetStamp, FilesTheOtherExportsRefuseGiveNoStamp) {
    const Bytes stamped = OneFrameFile({CopyStampChunk(), CopyChunk(PatternPixels(4, 2))});
    Bytes zeros = stamped;
    std::fill(zeros.begin(), zeros.begin() + kFlicHeaderSize, 0);
    zeros[80] = static_cast<uint8_t>(kFlicHeaderSize);  // oframe1
    Bytes tooManyFrames = stamped;
    tooManyFrames[6] = 0xA1;  // 4001 frames
    tooManyFrames[7] = 0x0F;
    for (const Bytes& file : {zeros, tooManyFrames}) {
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), file);
        Destination destination;
        EXPECT_EQ(GetStampInto(dir.path("a.flc"), destination.bitmap.get()), RESULT_BAD_FORMAT);
        EXPECT_TRUE(destination.Untouched());
        FileInfoRecord info{};
        EXPECT_EQ(InfoOnFile(dir.path("a.flc"), &info, nullptr), RESULT_BAD_FORMAT);
    }
}

TEST(GetStamp, MissingFileIsAnOpenFailure) {
    TempDir dir;
    Destination destination;
    EXPECT_EQ(GetStampInto(dir.path("none.flc"), destination.bitmap.get()), RESULT_OPEN_FAILED);
    EXPECT_TRUE(destination.Untouched());
    // A request without a name never reaches the kernel's open.
    StampRequest unnamed{nullptr, destination.bitmap.get()};
    KernelTestResetFailures();
    EXPECT_EQ(fltGetStamp(&unnamed), RESULT_OPEN_FAILED);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_OPEN), 0);
    EXPECT_TRUE(destination.Untouched());
}

void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// A size below its own header, or one that wraps round when the header is taken off, would move
// a scan back onto bytes already read: a crafted file could keep it circling through its frames
// and chunks for billions of steps.
TEST(GetStamp, SizesThatWouldSendAScanBackwardsAreRefused) {
    const Bytes palette = FullPaletteChunk(PatternPixels(768, 1));
    const Bytes xlat = StampChunk(4, 2, STAMP_XLAT256, PatternPixels(256, 1));
    const Bytes byteRun = ByteRunChunk(PatternPixels(8, 4), 8);
    HeaderFields layout;
    layout.width = 8;
    layout.height = 4;
    // Chunk 1 of the first frame, behind an XLAT256 stamp, with the size it is given.
    auto xlatThenChunkOfSize = [&](uint32_t size) {
        Bytes file = FlicFile(layout, {Frame({xlat, palette, byteRun})});
        PutU32(file, kFlicHeaderSize + kFrameHeaderSize + xlat.size(), size);
        return file;
    };
    Bytes smallChunkFirst = OneFrameFile({palette, CopyStampChunk()});
    PutU32(smallChunkFirst, kFlicHeaderSize + kFrameHeaderSize, 3);
    // The scan for an XLAT256 picture passes over the first frame, which has no BYTE_RUN chunk,
    // to a block of 8 bytes.
    HeaderFields twoBlocks = layout;
    twoBlocks.frames = 2;
    Bytes small = Frame({}, PREFIX_TYPE);
    PutU32(small, 0, 8);
    const Bytes smallBlock = FlicFile(twoBlocks, {Frame({xlat, palette}), small});
    const struct {
        const char* name;
        Bytes file;
        Result expected;
    } cases[] = {
        {"chunk before the stamp smaller than its header", smallChunkFirst, RESULT_BAD_FORMAT},
        {"scanned chunk of size 0", xlatThenChunkOfSize(0), RESULT_BAD_FORMAT},
        {"scanned chunk whose size wraps", xlatThenChunkOfSize(0xFFFFFFFA), RESULT_BAD_FORMAT},
        {"scanned block smaller than its header", smallBlock, RESULT_BAD_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), c.file);
        Destination destination;
        const KernelLiveCounts before = LiveCounts();
        EXPECT_EQ(GetStampInto(dir.path("a.flc"), destination.bitmap.get()), c.expected);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
        EXPECT_TRUE(destination.Untouched());
    }
}

// A stamp of no pixels, or one larger than its chunk or the file could describe, is refused
// before any storage is asked for.
TEST(GetStamp, StampSizesTheFileCannotHoldAreRefusedBeforeAnyAllocation) {
    HeaderFields small;
    small.width = 8;
    small.height = 4;
    HeaderFields huge;
    huge.width = 32767;
    huge.height = 32767;
    const Bytes table(256, 1);
    const Bytes byteRun = ByteRunChunk(PatternPixels(8, 4), 8);
    const struct {
        const char* name;
        HeaderFields layout;
        Bytes stamp;
    } cases[] = {
        {"width 0", small, StampChunk(0, 6, CHUNK_FLI_COPY, Bytes(6, 1))},
        {"height 0", small, StampChunk(10, 0, CHUNK_FLI_COPY, Bytes(10, 1))},
        {"FLI_COPY one byte short", small, StampChunk(10, 6, CHUNK_FLI_COPY, Bytes(59, 1))},
        {"BYTE_RUN rows its chunk cannot hold", small,
         StampChunk(100, 63, CHUNK_BYTE_RUN, Bytes(100, 1))},
        {"XLAT256 larger than the picture", small, StampChunk(32767, 32767, STAMP_XLAT256, table)},
        {"XLAT256 of a picture the file cannot hold", huge,
         StampChunk(100, 63, STAMP_XLAT256, table)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), FlicFile(c.layout, {Frame({c.stamp, byteRun})}));
        Destination destination;
        const KernelLiveCounts before = LiveCounts();
        KernelTestResetFailures();
        EXPECT_EQ(GetStampInto(dir.path("a.flc"), destination.bitmap.get()), RESULT_BAD_FORMAT);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_ALLOC_BITMAP), 0);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
        EXPECT_TRUE(destination.Untouched());
    }
}

// A file cut short at each place where fltGetStamp or the stamp decoder reads: a header the file
// cannot hold is a read that failed, a record the file cuts short is refused.
TEST(GetStamp, TruncatedFilesAreReadFailuresOrRefusedRecords) {
    const Bytes palette = FullPaletteChunk(PatternPixels(768, 1));
    const Bytes copyFile = OneFrameFile({palette, CopyStampChunk()});
    const size_t stampAt = kFlicHeaderSize + kFrameHeaderSize + palette.size();

    HeaderFields layout;
    layout.frames = 2;
    const Bytes table = Bytes(256, 0);
    const Bytes first = Frame({StampChunk(2, 1, STAMP_XLAT256, table), CopyChunk(Bytes(8, 1))});
    const Bytes xlatFile = FlicFile(layout, {first, Frame({ByteRunChunk(Bytes(8, 3), 4)})});
    const size_t tableAt = kFlicHeaderSize + kFrameHeaderSize + 18;
    const size_t secondAt = kFlicHeaderSize + first.size();

    const struct {
        const char* name;
        const Bytes& file;
        size_t length;
        Result expected;
    } cases[] = {
        {"file header", copyFile, 100, RESULT_READ_FAILED},
        {"frame header", copyFile, kFlicHeaderSize + 9, RESULT_READ_FAILED},
        {"chunk header", copyFile, kFlicHeaderSize + kFrameHeaderSize + 3, RESULT_BAD_FORMAT},
        {"stamp chunk header", copyFile, stampAt + 4, RESULT_BAD_FORMAT},
        {"stamp header", copyFile, stampAt + 6 + 5, RESULT_BAD_FORMAT},
        {"stamp pixels", copyFile, stampAt + 18 + 7, RESULT_BAD_FORMAT},
        {"translation table", xlatFile, tableAt + 255, RESULT_BAD_FORMAT},
        {"scanned frame header", xlatFile, secondAt + 10, RESULT_READ_FAILED},
        {"scanned chunk header", xlatFile, secondAt + kFrameHeaderSize + 2, RESULT_BAD_FORMAT},
        {"byte-run picture", xlatFile, secondAt + kFrameHeaderSize + 6 + 3, RESULT_BAD_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.length, c.file.size());
        TempDir dir;
        WriteFileBytes(dir.path("a.flc"), Bytes(c.file.begin(), c.file.begin() + c.length));
        Destination destination;
        const KernelLiveCounts before = LiveCounts();
        EXPECT_EQ(GetStampInto(dir.path("a.flc"), destination.bitmap.get()), c.expected);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
        EXPECT_TRUE(destination.Untouched());
    }
}

TEST(GetStamp, RealFilesGiveTheirByteRunStamps) {
    // MD5 of the stamp pixels, decoded by hand from the files' PSTAMP chunks.
    const struct {
        const char* file;
        int32_t width, height;
        const char* md5;
    } cases[] = {{"pillow_2422.flc", 100, 63, "8d1cdfe523ac891589e4a5121874545d"},
                 {"maxr_saveload.flc", 32, 63, "4a5b6f80b6f07a1b7f40531bf4f909e4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TestBitmap destination;
        ASSERT_EQ(GetStampInto(SamplePath(c.file), destination.get()), RESULT_SUCCESS);
        EXPECT_EQ(destination.get()->width, c.width);
        EXPECT_EQ(destination.get()->height, c.height);
        EXPECT_EQ(MD5Hex(destination.Pixels()), c.md5);
        EXPECT_EQ(PaletteEntries(destination.get()->palette).size(), 216u * 4);
    }
}

// The codes that a failing kernel service turns into.
std::set<Result> ExpectedCodes(KernelService service) {
    switch (service) {
        case KERNEL_SERVICE_OPEN:
            return {RESULT_OPEN_FAILED};
        // A short chunk header in the scan for an XLAT256 picture counts as a bad format.
        case KERNEL_SERVICE_READ:
            return {RESULT_READ_FAILED, RESULT_BAD_FORMAT};
        case KERNEL_SERVICE_SEEK:
            return {RESULT_SEEK_FAILED};
        case KERNEL_SERVICE_CREATE_PALETTE:
            return {RESULT_BAD_FORMAT};
        // A short row transfer is a failed read or write, never the count of bytes moved.
        case KERNEL_SERVICE_GET_ROW:
            return {RESULT_READ_FAILED};
        case KERNEL_SERVICE_PUT_ROW:
            return {RESULT_WRITE_FAILED};
        default:
            return {RESULT_NO_MEMORY};
    }
}

TEST(GetStamp, EveryFailingServiceIsReportedAndCleanedUp) {
    const Bytes table = [] {
        Bytes t(256);
        for (size_t v = 0; v < t.size(); ++v) t[v] = static_cast<uint8_t>(255 - v);
        return t;
    }();
    HeaderFields layout;
    layout.width = 8;
    layout.height = 4;
    layout.frames = 2;
    const Bytes picture = PatternPixels(8, 4);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"FLI_COPY", OneFrameFile({FullPaletteChunk(PatternPixels(768, 1)), CopyStampChunk()})},
        {"BYTE_RUN",
         OneFrameFile({StampChunk(5, 3, CHUNK_BYTE_RUN, ByteRunPayload(kStampPixels, 5))})},
        {"XLAT256",
         FlicFile(layout, {Frame({StampChunk(4, 2, STAMP_XLAT256, table), CopyChunk(picture)}),
                           Frame({ByteRunChunk(picture, 8)})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("a.flc");
        WriteFileBytes(path, c.file);
        bool touched = false;
        FailureSweep(
            [&] {
                BitmapRecord destination{};
                const Result r = GetStampInto(path, &destination);
                // No kernel calls here beyond the operation's own: they would shift the sweep.
                const BitmapRecord zero{};
                touched = std::memcmp(&destination, &zero, sizeof(zero)) != 0;
                KernelFreeBitmap(&destination);
                return r;
            },
            [&](KernelService service, int32_t n, Result result) {
                EXPECT_EQ(ExpectedCodes(service).count(result), 1u)
                    << "service " << service << " call " << n << " gave " << result;
                EXPECT_FALSE(touched) << "service " << service << " call " << n;
            });
    }
}

}  // namespace
}  // namespace flictest
