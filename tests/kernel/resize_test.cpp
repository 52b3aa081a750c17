// Rescaling in place: averaging through the palette, or index sampling without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/kernel.h"
#include "host/result.h"
#include "kernel/test_hooks.h"
#include "tests/support/kernel_bitmaps.h"

namespace {

using flictest::PaletteOf;
using flictest::TestBitmap;
using Bytes = std::vector<uint8_t>;

// Black, white, and the greys that mixes of them average to.
uint32_t GreyPalette() {
    // The tests rely on these positions: 0 is black, 1 white, 2 grey 128, 3 grey 85 and 4 a red of
    // 200.
    return PaletteOf({{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {85, 85, 85}, {200, 0, 0}});
}

TEST(KernelResize, TwoColourPictureHalvesToTheRightColours) {
    // Left half white, right half red, 8 x 4.
    Bytes pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) pixels.push_back(x < 4 ? 1 : 4);
    }
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(8, 4, pixels));
    bitmap->palette = GreyPalette();
    // Kept to show that resizing in place leaves the bitmap with the same palette handle.
    const uint32_t palette = bitmap->palette;
    ASSERT_EQ(KernelResizeBitmap(bitmap.get(), 4, 2, KERNEL_RESIZE_QUALITY), RESULT_SUCCESS);
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->palette, palette);
    // Halving both sides makes each target pixel cover a 2 x 2 block, and no block crosses the
    // border between white and red, so no mixed colour may appear.
    EXPECT_EQ(bitmap.Pixels(), (Bytes{1, 1, 4, 4, 1, 1, 4, 4}));
}

// Each target pixel is the area-weighted mean of what it covers, mapped to the nearest entry.
TEST(KernelResize, AveragesCoveredAreasThroughThePalette) {
    struct Case {
        const char* what;
        int32_t width, height;
        Bytes pixels;
        int32_t toWidth, toHeight;
        Bytes expected;
    };
    // In the checker, two whites out of four average to 127.5, and grey 128 is the nearest entry.
    // Going from 3 pixels to 2, each target covers 1.5 sources: the first sees only white, the
    // second half a white and a whole black, so 0.5 / 1.5 of 255 is 85, entry 3. The 1 x 3 case is
    // the same sum down a column.
    const Case cases[] = {
        {"a black and white checker becomes mid grey", 2, 2, {0, 1, 1, 0}, 1, 1, {2}},
        {"a third of white is 85", 3, 1, {1, 1, 0}, 2, 1, {1, 3}},
        {"partial rows weigh by their share", 1, 3, {1, 1, 0}, 1, 2, {1, 3}},
        {"enlarging repeats each colour", 2, 1, {0, 1}, 4, 2, {0, 0, 1, 1, 0, 0, 1, 1}},
        {"an empty target holds no pixels", 2, 1, {0, 1}, 3, 0, {}},
        {"an empty source gives a black target", 0, 0, {}, 2, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBitmap bitmap;
        ASSERT_TRUE(bitmap.Make(c.width, c.height, c.pixels));
        // Setting a palette is what selects averaging; a bitmap without one has its indices
        // sampled instead.
        bitmap->palette = GreyPalette();
        ASSERT_EQ(KernelResizeBitmap(bitmap.get(), c.toWidth, c.toHeight, KERNEL_RESIZE_QUALITY),
                  RESULT_SUCCESS);
        EXPECT_EQ(bitmap.Pixels(), c.expected);
    }
}

TEST(KernelResize, SolidColourStaysSolid) {
    // From 7 x 5 these shrink, grow and keep the size, mostly by ratios that are not whole, so
    // uneven weights must still add up to the one colour and map back to entry 4.
    const int32_t sizes[][2] = {{3, 2}, {10, 9}, {1, 1}, {100, 63}, {7, 5}};
    for (const auto& size : sizes) {
        TestBitmap bitmap;
        ASSERT_TRUE(bitmap.Make(7, 5, Bytes(35, 4)));
        bitmap->palette = GreyPalette();
        ASSERT_EQ(KernelResizeBitmap(bitmap.get(), size[0], size[1], KERNEL_RESIZE_QUALITY),
                  RESULT_SUCCESS);
        EXPECT_EQ(bitmap.Pixels(), Bytes(static_cast<size_t>(size[0]) * size[1], 4))
            << size[0] << "x" << size[1];
    }
}

TEST(KernelResize, WithoutPaletteSamplesIndicesNearestNeighbour) {
    struct Case {
        int32_t width, height;
        Bytes pixels;
        int32_t toWidth, toHeight;
        Bytes expected;
    };
    // The values fit taking the source pixel under each target pixel's centre, and the later one
    // when the centre falls on a border. From 4 to 2 the centres lie at 1 and 3, giving the second
    // and fourth pixels, 2 and 4. From 3 to 1 the centre is 1.5, inside the middle pixel, 6.
    const Case cases[] = {
        {4, 1, {1, 2, 3, 4}, 2, 1, {2, 4}},
        {2, 1, {7, 9}, 4, 1, {7, 7, 9, 9}},
        {2, 2, {1, 2, 3, 4}, 1, 1, {4}},
        {1, 3, {5, 6, 7}, 1, 1, {6}},
    };
    for (const Case& c : cases) {
        TestBitmap bitmap;
        ASSERT_TRUE(bitmap.Make(c.width, c.height, c.pixels));
        ASSERT_EQ(KernelResizeBitmap(bitmap.get(), c.toWidth, c.toHeight, KERNEL_RESIZE_QUALITY),
                  RESULT_SUCCESS);
        EXPECT_EQ(bitmap.Pixels(), c.expected);
    }
}

TEST(KernelResize, KeepsOneStorageAndRefusesWhatItCannotScale) {
    TestBitmap bitmap;
    EXPECT_LT(KernelResizeBitmap(bitmap.get(), 2, 2, KERNEL_RESIZE_QUALITY), 0) << "no storage";
    ASSERT_TRUE(bitmap.Make(4, 4, Bytes(16, 3)));
    // Taken after Make, so the bitmap's own storage is already in the count.
    const int32_t live = KernelTestLiveCounts().bitmaps;
    EXPECT_EQ(KernelResizeBitmap(bitmap.get(), -1, 2, KERNEL_RESIZE_QUALITY), RESULT_BAD_FORMAT);
    // Both sides are positive, so this is not a bad format: the product, 4294836225 pixels, is
    // what gets refused.
    EXPECT_EQ(KernelResizeBitmap(bitmap.get(), 65535, 65535, KERNEL_RESIZE_QUALITY),
              RESULT_NO_MEMORY);
    EXPECT_EQ(KernelResizeBitmap(nullptr, 2, 2, KERNEL_RESIZE_QUALITY), RESULT_BAD_FORMAT);
    // A failed resize leaves the picture as it was.
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap.Pixels(), Bytes(16, 3));
    // 2 x 8 holds 16 pixels just as 4 x 4 does, so the pixel bytes match the old ones and the new
    // shape is the change. The live count must then be the same as before, since the old storage
    // may not stay beside the new.
    ASSERT_EQ(KernelResizeBitmap(bitmap.get(), 2, 8, KERNEL_RESIZE_QUALITY), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestLiveCounts().bitmaps, live);
    EXPECT_EQ(bitmap.Pixels(), Bytes(16, 3));
}

}  // namespace
