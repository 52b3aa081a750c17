// Bitmap set-up, storage and rows: every transfer stays inside the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/kernel.h"
#include "host/result.h"
#include "kernel/test_hooks.h"
#include "tests/support/kernel_bitmaps.h"

namespace {

using flictest::TestBitmap;
using Bytes = std::vector<uint8_t>;

TEST(KernelBitmap, InitSetsSizeAndDepthAndRefusesWhatItCannotHold) {
    struct Case {
        int32_t width, height, depth, result;
    };
    // An empty 0 x 0 picture is accepted, while a negative side and a depth other than 8 are
    // refused with different codes. The negative sizes come with a valid depth, and the bad depths
    // with a valid size, so each code has one cause.
    const Case cases[] = {
        {320, 200, 8, RESULT_SUCCESS},           {0, 0, 8, RESULT_SUCCESS},
        {-1, 10, 8, RESULT_BAD_FORMAT},          {10, -1, 8, RESULT_BAD_FORMAT},
        {10, 10, 24, RESULT_BAD_BITS_PER_PIXEL}, {10, 10, 0, RESULT_BAD_BITS_PER_PIXEL},
    };
    for (const Case& c : cases) {
        TestBitmap bitmap;
        EXPECT_EQ(KernelBitmapDepth(bitmap.get()), 0) << "never initialised";
        const int32_t r = KernelInitBitmap(bitmap.get(), c.width, c.height, c.depth);
        EXPECT_EQ(r, c.result) << c.width << "x" << c.height << "x" << c.depth;
        if (r != RESULT_SUCCESS) continue;
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        EXPECT_EQ(KernelBitmapDepth(bitmap.get()), 8);
    }
    EXPECT_EQ(KernelInitBitmap(nullptr, 1, 1, 8), RESULT_BAD_FORMAT);
}

TEST(KernelBitmap, InitLeavesTheModulesFieldsAndStorageAlone) {
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(3, 2, {1, 2, 3, 4, 5, 6}));
    // Markers that a second init must keep. It repeats the size 3 x 2, so the six pixels read back
    // afterwards show that the storage stayed attached too.
    bitmap->palette = 0x1234;
    bitmap->rowOrder = 2;
    bitmap->delay = 70;
    ASSERT_EQ(KernelInitBitmap(bitmap.get(), 3, 2, 8), RESULT_SUCCESS);
    EXPECT_EQ(bitmap->palette, 0x1234u);
    EXPECT_EQ(bitmap->rowOrder, 2u);
    EXPECT_EQ(bitmap->delay, 70u);
    EXPECT_EQ(bitmap.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(KernelBitmap, OversizedStorageFailsWithoutStorage) {
    // The products are 4,294,836,225, then 1,600,000,000, then 2,147,483,648 and last
    // 2,147,483,647 bytes. The second and the last still fit in int32_t, so a check for overflow
    // alone would let them through; init accepts all four and the refusal comes from the
    // allocation.
    const int32_t sizes[][2] = {{65535, 65535}, {40000, 40000}, {1 << 30, 2}, {INT32_MAX, 1}};
    for (const auto& size : sizes) {
        TestBitmap bitmap;
        const int32_t before = KernelTestLiveCounts().bitmaps;
        ASSERT_EQ(KernelInitBitmap(bitmap.get(), size[0], size[1], 8), RESULT_SUCCESS);
        EXPECT_EQ(KernelAllocBitmap(bitmap.get(), 1), RESULT_NO_MEMORY)
            << size[0] << "x" << size[1];
        EXPECT_EQ(KernelTestLiveCounts().bitmaps, before);
        // After the failed allocation the record has a size but no storage, and each call must
        // notice that by itself: transfers give 0 bytes, clearing does nothing and finishing
        // reports a bad format.
        uint8_t row[4] = {};
        EXPECT_EQ(KernelGetRow(bitmap.get(), row, 0, 4), 0);
        EXPECT_EQ(KernelPutRow(bitmap.get(), row, 0, 4), 0);
        KernelClearBitmap(bitmap.get());
        EXPECT_EQ(KernelFinishStamp(bitmap.get()), RESULT_BAD_FORMAT);
    }
}

TEST(KernelBitmap, AllocReplacesOldStorageWithZeros) {
    TestBitmap bitmap;
    // Counted before Make, so before + 1 at the end means that the second allocation released the
    // four old bytes instead of adding to them.
    const int32_t before = KernelTestLiveCounts().bitmaps;
    ASSERT_TRUE(bitmap.Make(2, 2, {9, 9, 9, 9}));
    ASSERT_EQ(KernelInitBitmap(bitmap.get(), 3, 1, 8), RESULT_SUCCESS);
    ASSERT_EQ(KernelAllocBitmap(bitmap.get(), 1), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, before + 1);
    EXPECT_EQ(bitmap.Pixels(), (Bytes{0, 0, 0}));
}

// Row transfers on a 5 x 3 bitmap: the count is clipped to the width, rows outside give 0, and
// no byte beyond the transfer is touched on either side.
TEST(KernelBitmap, RowTransfersStayInsideThePicture) {
    struct Case {
        int32_t row, count, result;
    };
    // {1, 9, 5} asks for more than the width and is clipped; row 3 is the first one below the
    // picture. The extreme row numbers would overflow an int32_t row * width, so the range has to
    // be tested before an offset is formed.
    const Case cases[] = {
        {0, 5, 5},  {2, 5, 5},  {1, 2, 2}, {1, 9, 5},         {1, 0, 0},
        {1, -4, 0}, {-1, 5, 0}, {3, 5, 0}, {INT32_MAX, 5, 0}, {INT32_MIN, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " count " << c.count);
        TestBitmap bitmap;
        ASSERT_TRUE(
            bitmap.Make(5, 3, {10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34}));
        // Twelve bytes are more than the largest count asked for, 9, and 0xEE occurs nowhere in
        // the picture, so a byte stored past the transfer shows up. For row 1 and count 2 the
        // expected start is 20, 21, followed by ten untouched bytes.
        Bytes out(12, 0xEE);
        EXPECT_EQ(KernelGetRow(bitmap.get(), out.data(), c.row, c.count), c.result);
        for (int32_t k = 0; k < 12; ++k) {
            const uint8_t expected =
                k < c.result ? static_cast<uint8_t>(10 * (c.row + 1) + k) : 0xEE;
            EXPECT_EQ(out[k], expected) << "byte " << k;
        }
        const Bytes in(12, 0x77);
        EXPECT_EQ(KernelPutRow(bitmap.get(), in.data(), c.row, c.count), c.result);
        Bytes picture = bitmap.Pixels();
        Bytes expected = {10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34};
        // Pixels lie row after row without gaps, so byte k of row 1 is at 5 + k. With a result of
        // 0 nothing changes, which also keeps the outside row numbers out of this index.
        for (int32_t k = 0; k < c.result; ++k) expected[5 * c.row + k] = 0x77;
        EXPECT_EQ(picture, expected);
    }
}

TEST(KernelBitmap, RecordsWithoutStorageTransferNothing) {
    TestBitmap zero;
    uint8_t row[8] = {};
    EXPECT_EQ(KernelGetRow(zero.get(), row, 0, 8), 0);
    EXPECT_EQ(KernelPutRow(zero.get(), row, 0, 8), 0);
    EXPECT_EQ(KernelGetRow(nullptr, row, 0, 8), 0);
    KernelClearBitmap(zero.get());
    KernelClearBitmap(nullptr);

    // Freed storage, freed twice, and a byte copy of a record whose storage went.
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(8, 2));
    BitmapRecord copy;
    // The copy is taken while the storage is live and is not told when the original frees it, so
    // the kernel has to detect by itself that the storage is gone. The count drops once, by one,
    // however often either record is freed.
    std::memcpy(&copy, bitmap.get(), sizeof(copy));
    const int32_t live = KernelTestLiveCounts().bitmaps;
    KernelFreeBitmap(bitmap.get());
    KernelFreeBitmap(bitmap.get());
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live - 1);
    EXPECT_EQ(KernelGetRow(bitmap.get(), row, 0, 8), 0);
    EXPECT_EQ(KernelGetRow(&copy, row, 0, 8), 0);
    EXPECT_EQ(KernelPutRow(&copy, row, 1, 8), 0);
    KernelFreeBitmap(&copy);
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live - 1);
    KernelFreeBitmap(nullptr);
}

TEST(KernelBitmap, StaleRecordNeverReachesStorageThatReplacedIt) {
    TestBitmap first;
    ASSERT_TRUE(first.Make(4, 1, {1, 1, 1, 1}));
    BitmapRecord copy;
    std::memcpy(&copy, first.get(), sizeof(copy));
    KernelFreeBitmap(first.get());
    // The next storage may reuse the slot and even the address.
    TestBitmap second;
    ASSERT_TRUE(second.Make(4, 1, {2, 2, 2, 2}));
    // The stale copy offers zeros, so a write that reached the new storage would turn its 2s into
    // 0s.
    uint8_t row[4] = {};
    EXPECT_EQ(KernelPutRow(&copy, row, 0, 4), 0);
    EXPECT_EQ(second.Pixels(), (Bytes{2, 2, 2, 2}));
}

TEST(KernelBitmap, ClearZeroesEveryPixel) {
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(3, 2, {1, 2, 3, 4, 5, 6}));
    KernelClearBitmap(bitmap.get());
    EXPECT_EQ(bitmap.Pixels(), Bytes(6, 0));
}

TEST(KernelBitmap, CopyIsIndependentAndCarriesTheDescription) {
    TestBitmap source;
    ASSERT_TRUE(source.Make(3, 2, {1, 2, 3, 4, 5, 6}));
    source->palette = 0x4321;
    source->rowOrder = 2;
    TestBitmap destination;
    // Starts with storage of another size, 7 x 7, so the copy has to replace it. Source and
    // destination both count in live, which therefore stays the same.
    ASSERT_TRUE(destination.Make(7, 7));
    const int32_t live = KernelTestLiveCounts().bitmaps;

    EXPECT_EQ(KernelCopyBitmap(destination.get(), source.get()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live) << "the old storage is released";
    EXPECT_EQ(destination->width, 3);
    EXPECT_EQ(destination->height, 2);
    EXPECT_EQ(destination->palette, 0x4321u);
    EXPECT_EQ(destination->rowOrder, 2u);
    EXPECT_EQ(KernelBitmapDepth(destination.get()), 8);
    EXPECT_EQ(destination.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));

    const uint8_t changed[3] = {9, 9, 9};
    ASSERT_EQ(KernelPutRow(source.get(), changed, 0, 3), 3);
    EXPECT_EQ(destination.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));
    KernelFreeBitmap(source.get());
    EXPECT_EQ(destination.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));

    // A source without storage leaves the destination without storage.
    EXPECT_EQ(KernelCopyBitmap(destination.get(), source.get()), RESULT_SUCCESS);
    uint8_t row[3];
    EXPECT_EQ(KernelGetRow(destination.get(), row, 0, 3), 0);
    // Two fewer than at the start: the source freed its storage, and copying from it then took
    // away the destination's.
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live - 2);
}

// A destination that is a byte copy of the source names the source's own storage; the copy must
// still read the pixels before that storage is let go.
TEST(KernelBitmap, CopyOntoAByteCopyOfTheSourceReadsLiveMemory) {
    TestBitmap source;
    ASSERT_TRUE(source.Make(3, 2, {1, 2, 3, 4, 5, 6}));
    const int32_t live = KernelTestLiveCounts().bitmaps;
    BitmapRecord alias;
    std::memcpy(&alias, source.get(), sizeof(alias));

    EXPECT_EQ(KernelCopyBitmap(&alias, source.get()), RESULT_SUCCESS);
    uint8_t row[3] = {};
    ASSERT_EQ(KernelGetRow(&alias, row, 1, 3), 3);
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{4, 5, 6}));
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live) << "one storage went, one came";
    // alias is a bare record without TestBitmap around it, so the storage the copy gave it is
    // freed by hand.
    KernelFreeBitmap(&alias);
}

TEST(KernelBitmap, ReleaseDetachesThePaletteOnly) {
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(2, 1, {5, 6}));
    bitmap->palette = flictest::PaletteOf({{1, 2, 3}});
    KernelReleaseBitmap(bitmap.get());
    EXPECT_EQ(bitmap->palette, 0u);
    EXPECT_EQ(bitmap.Pixels(), (Bytes{5, 6}));
    KernelReleaseBitmap(nullptr);
}

TEST(KernelBitmap, FinishStampNeedsStorage) {
    TestBitmap bitmap;
    EXPECT_LT(KernelFinishStamp(bitmap.get()), 0);
    EXPECT_LT(KernelFinishStamp(nullptr), 0);
    ASSERT_TRUE(bitmap.Make(4, 3, Bytes(12, 8)));
    EXPECT_EQ(KernelFinishStamp(bitmap.get()), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.Pixels(), Bytes(12, 8));
}

}  // namespace
