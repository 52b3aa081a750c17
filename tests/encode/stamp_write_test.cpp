// Making a postage stamp from a save's stamp source and writing its PSTAMP chunk.
#include "stamp/stamp_write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "host/exports.h"
#include "stamp/stamp_read.h"
#include "tests/support/stamps_fixtures.h"

namespace flictest {
namespace {

// A source bitmap with a palette of many colours, as a host hands one over.
class StampSource {
  public:
    bool Make(int32_t width, int32_t height) {
        uint8_t entries[256 * 4];
        // The factors make the three colour bytes move differently and wrap at 256: colour 100 is
        // stored as 188, 155, 84. The fourth byte of each entry stays zero.
        for (int k = 0; k < 256; ++k) {
            entries[4 * k] = static_cast<uint8_t>(k * 7);
            entries[4 * k + 1] = static_cast<uint8_t>(255 - k);
            entries[4 * k + 2] = static_cast<uint8_t>(k * 3 + 40);
            entries[4 * k + 3] = 0;
        }
        const uint32_t palette = KernelCreatePalette(entries, 256);
        if (palette == 0) return false;
        if (!bitmap_.Make(
                width, height,
                PatternPixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1))) {
            return false;
        }
        // From here the palette is reached only through the bitmap's record; this class keeps no
        // handle of its own.
        bitmap_.get()->palette = palette;
        return true;
    }
    // Points into this object, so it must not be used after the StampSource is gone.
    BitmapRecord* get() { return bitmap_.get(); }

  private:
    TestBitmap bitmap_;
};

struct SizeCase {
    int32_t width, height;
    int32_t stampWidth, stampHeight;
    bool resized;
};

TEST(PrepareStamp, FitsEverySourceInto100By63KeepingItsShape) {
    // A source within both bounds keeps its size and is never enlarged. Otherwise the height
    // becomes 63 and the width is scaled and rounded down; if that passes 100, the width becomes
    // 100 and the height is scaled instead. So 320 x 200 gives 63 * 320 / 200 = 100 and stays 100
    // x 63, while 180 x 100 gives 113 and becomes 100 x 55.
    const SizeCase cases[] = {
        {320, 200, 100, 63, true},
        {640, 480, 84, 63, true},
        {1000, 100, 100, 10, true},
        {63, 300, 13, 63, true},
        {100, 64, 98, 63, true},
        {100, 63, 100, 63, false},
        {50, 40, 50, 40, false},
        {160, 100, 100, 63, true},
        // Relatively wider than 100 x 63, though not by a whole multiple: the width bound
        // still applies.
        {101, 63, 100, 62, true},
        {180, 100, 100, 55, true},
        {299, 126, 100, 42, true},
        // A side that would scale to nothing keeps one pixel.
        {1, 300, 1, 63, true},
        {300, 1, 100, 1, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        StampSource source;
        ASSERT_TRUE(source.Make(c.width, c.height));
        // Taken after the source is made, so the comparison at the end covers only what
        // PrepareStamp created.
        const KernelLiveCounts before = LiveCounts();
        BitmapRecord stamp{};
        uint32_t chunkSize = 0;
        // Also starts the call counts afresh, which the per-case check of one resize or none
        // depends on.
        KernelTestResetFailures();
        ASSERT_EQ(PrepareStamp(source.get(), &stamp, &chunkSize), RESULT_SUCCESS);
        EXPECT_EQ(stamp.width, c.stampWidth);
        EXPECT_EQ(stamp.height, c.stampHeight);
        EXPECT_EQ(chunkSize, static_cast<uint32_t>(c.stampWidth * c.stampHeight) + 18);
        // One resize straight to the final size, or none.
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_RESIZE_BITMAP), c.resized ? 1 : 0);
        const Bytes pixels = TestBitmap::BitmapPixels(&stamp);
        // Must stop here on a wrong size, because max_element on an empty vector would give an end
        // iterator that is then read.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.stampWidth * c.stampHeight));
        EXPECT_LT(*std::max_element(pixels.begin(), pixels.end()), kSixCubeColours);
        // After success the stamp belongs to the caller, and freeing it must bring the counts back
        // to where they were.
        KernelFreeBitmap(&stamp);
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
    }
}

TEST(PrepareStamp, NullSourceMakesNoStamp) {
    BitmapRecord stamp{};
    // A non-zero start shows that the size is really set to 0. A missing source counts as success
    // with no stamp, not as an error.
    uint32_t chunkSize = 77;
    const KernelLiveCounts before = LiveCounts();
    EXPECT_EQ(PrepareStamp(nullptr, &stamp, &chunkSize), RESULT_SUCCESS);
    EXPECT_EQ(chunkSize, 0u);
    const BitmapRecord zero{};
    EXPECT_EQ(std::memcmp(&stamp, &zero, sizeof(zero)), 0);
    EXPECT_TRUE(SameCounts(before, LiveCounts()));
}

TEST(PrepareStamp, ResizeFailureReleasesTheStamp) {
    StampSource source;
    ASSERT_TRUE(source.Make(320, 200));
    const KernelLiveCounts before = LiveCounts();
    BitmapRecord stamp{};
    uint32_t chunkSize = 0;
    KernelTestResetFailures();
    // Armed after the source is made, so call 1 is PrepareStamp's own. The 320 x 200 source is too
    // large and therefore needs the resize.
    KernelTestFailNthCall(KERNEL_SERVICE_RESIZE_BITMAP, 1);
    EXPECT_EQ(PrepareStamp(source.get(), &stamp, &chunkSize), RESULT_NO_MEMORY);
    KernelTestResetFailures();
    // The test does not free the stamp: when PrepareStamp fails, it must already have released
    // everything itself.
    EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
}

// Writes the stamp's chunk into a new file and gives back the file's bytes.
Bytes WrittenChunk(BitmapRecord* stamp, uint32_t chunkSize, Result* result) {
    TempDir dir;
    const std::string path = dir.path("chunk");
    const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    // Leaves *result as the caller set it; the callers notice through the missing bytes or the
    // unexpected result.
    if (file < 0) return {};
    *result = WriteStampChunk(stamp, chunkSize, file);
    // Closed before the file is read back, and the bytes are returned before the temporary
    // directory goes away.
    KernelClose(file);
    return ReadFileBytes(path);
}

TEST(WriteStampChunk, WritesAFullSizeStampAsAnUncompressedSubChunk) {
    Bytes pixels = PatternPixels(100, 63, 1);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(p % kSixCubeColours);
    TestBitmap stamp;
    ASSERT_TRUE(stamp.Make(100, 63, pixels));
    Result result = 0;
    const Bytes written = WrittenChunk(stamp.get(), 6318, &result);
    ASSERT_EQ(result, RESULT_SUCCESS);
    ASSERT_EQ(written.size(), 6318u);
    // The chunk size is 0x18AE = 6318 and its type 18, followed by height 63, width 100 and the
    // value 1. The inner chunk's size 0x18A2 = 6306 covers its own 6-byte header and the 6300
    // pixels, 12 less than the outer size.
    const Bytes head = {0xAE, 0x18, 0x00, 0x00, 0x12, 0x00, 0x3F, 0x00, 0x64,
                        0x00, 0x01, 0x00, 0xA2, 0x18, 0x00, 0x00, 0x10, 0x00};
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 18), head);
    EXPECT_EQ(Bytes(written.begin() + 18, written.end()), pixels);
}

TEST(WriteStampChunk, RefusesAStampWiderThanItsRowBufferBeforeWriting) {
    TestBitmap stamp;
    ASSERT_TRUE(stamp.Make(101, 2, PatternPixels(101, 2)));
    Result result = 0;
    // The size matches the 101 x 2 stamp, so the width alone is the reason for the refusal.
    const Bytes written = WrittenChunk(stamp.get(), 101 * 2 + 18, &result);
    EXPECT_EQ(result, RESULT_BAD_FORMAT);
    EXPECT_TRUE(written.empty());
}

// A one-frame file whose only chunk is the stamp that PrepareStamp and WriteStampChunk make.
struct WrittenStamp {
    Result result = 0;
    Bytes pixels;  // the stamp bitmap's pixels before release
    int32_t width = 0, height = 0;
};

WrittenStamp WriteStampFile(BitmapRecord* source, const std::string& path) {
    WrittenStamp out;
    BitmapRecord stamp{};
    uint32_t chunkSize = 0;
    out.result = PrepareStamp(source, &stamp, &chunkSize);
    // Nothing to free here, since a failed PrepareStamp keeps no bitmap.
    if (out.result != RESULT_SUCCESS) return out;
    out.pixels = TestBitmap::BitmapPixels(&stamp);
    out.width = stamp.width;
    out.height = stamp.height;
    HeaderFields layout;
    ByteBuilder frame;
    // The frame size already counts the stamp chunk that is appended afterwards: a 100 x 63 stamp
    // gives 16 + 6318 = 6334.
    frame.u32(kFrameHeaderSize + chunkSize).u16(FRAME_TYPE).u16(1).fill(8, 0);
    WriteFileBytes(path, FlicFile(layout, {frame.data()}));
    const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
    // Places the chunk directly behind the frame header; writing at the start would overwrite the
    // file header.
    KernelSeek(file, 0, KERNEL_SEEK_END);
    out.result = WriteStampChunk(&stamp, chunkSize, file);
    KernelClose(file);
    KernelFreeBitmap(&stamp);
    return out;
}

TEST(WriteStampChunk, WrittenStampReadsBackWithTheSamePixels) {
    // Covers the different ways to a size: height bound, no resize, width bound giving 100 x 55,
    // and 7 x 500, whose width would scale to 0 and is kept at 1.
    const struct {
        int32_t width, height;
    } sources[] = {{320, 200}, {50, 40}, {180, 100}, {7, 500}};
    for (const auto& s : sources) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        StampSource source;
        ASSERT_TRUE(source.Make(s.width, s.height));
        TempDir dir;
        const std::string path = dir.path("a.flc");
        const WrittenStamp written = WriteStampFile(source.get(), path);
        ASSERT_EQ(written.result, RESULT_SUCCESS);
        // Not one flat colour: the reduction kept something of the picture.
        EXPECT_GT(std::set<uint8_t>(written.pixels.begin(), written.pixels.end()).size(), 1u);

        TestBitmap destination;
        StampRequest request{path.c_str(), destination.get()};
        ASSERT_EQ(fltGetStamp(&request), RESULT_SUCCESS);
        EXPECT_EQ(destination.get()->width, written.width);
        EXPECT_EQ(destination.get()->height, written.height);
        EXPECT_EQ(destination.Pixels(), written.pixels);
        EXPECT_EQ(PaletteEntries(destination.get()->palette).size(), 216u * 4);
    }
}

TEST(StampWriting, EveryFailingServiceIsReportedAndCleanedUp) {
    StampSource source;
    ASSERT_TRUE(source.Make(320, 200));
    TempDir dir;
    const std::string path = dir.path("chunk");
    // A code of the test's own, so a failed open here is not mistaken for a result of the stamp
    // functions.
    constexpr Result kFixtureOpenFailed = -1000;
    FailureSweep(
        [&] {
            BitmapRecord stamp{};
            uint32_t chunkSize = 0;
            Result r = PrepareStamp(source.get(), &stamp, &chunkSize);
            if (r != RESULT_SUCCESS) return r;
            const int32_t file =
                KernelOpen(path.c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
            if (file >= 0) {
                r = WriteStampChunk(&stamp, chunkSize, file);
                KernelClose(file);
            } else {
                // Goes on to the release below instead of returning, because the stamp already
                // exists at this point.
                r = kFixtureOpenFailed;
            }
            // The writers release the stamp on every way out, as here.
            KernelFreeBitmap(&stamp);
            return r;
        },
        [&](KernelService service, int32_t n, Result result) {
            SCOPED_TRACE("service " + std::to_string(service) + " call " + std::to_string(n));
            switch (service) {
                case KERNEL_SERVICE_OPEN:
                    EXPECT_EQ(result, kFixtureOpenFailed);
                    break;
                case KERNEL_SERVICE_RESIZE_BITMAP:
                    EXPECT_EQ(result, RESULT_NO_MEMORY);
                    break;
                case KERNEL_SERVICE_WRITE:
                    EXPECT_EQ(result, RESULT_WRITE_FAILED);
                    break;
                // A short row transfer is a failed read, never the count of bytes moved.
                case KERNEL_SERVICE_GET_ROW:
                    EXPECT_EQ(result, RESULT_READ_FAILED);
                    break;
                // For other services the exact code is left open, but a failure must not be
                // reported as success.
                default:
                    EXPECT_NE(result, RESULT_SUCCESS);
                    break;
            }
        });
}

}  // namespace
}  // namespace flictest
