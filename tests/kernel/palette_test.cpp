// Palette handles: made once per distinct palette, read back by hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/kernel_bitmaps.h"

namespace {

using flictest::PaletteEntriesOf;
using Bytes = std::vector<uint8_t>;

TEST(KernelPalette, IdenticalPalettesShareOneHandle) {
    const Bytes a = PaletteEntriesOf({{1, 2, 3}, {4, 5, 6}});
    const Bytes b = PaletteEntriesOf({{1, 2, 3}, {4, 5, 7}});
    const uint32_t first = KernelCreatePalette(a.data(), 256);
    ASSERT_NE(first, 0u);
    const int32_t held = KernelTestPaletteCount();
    // Replaying the same colours many times holds nothing more.
    for (int k = 0; k < 100; ++k) EXPECT_EQ(KernelCreatePalette(a.data(), 256), first);
    EXPECT_EQ(KernelTestPaletteCount(), held);

    const uint32_t other = KernelCreatePalette(b.data(), 256);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, first);
    // The same first 216 entries at another count are another palette.
    const uint32_t shorter = KernelCreatePalette(a.data(), 216);
    EXPECT_NE(shorter, 0u);
    EXPECT_NE(shorter, first);
    EXPECT_EQ(KernelTestPaletteCount(), held + 2);
    EXPECT_EQ(KernelCreatePalette(b.data(), 256), other);
}

TEST(KernelPalette, OnlyFullAndCubeCountsAreMade) {
    const Bytes entries = PaletteEntriesOf({{9, 9, 9}});
    for (int32_t count : {0, 1, 215, 217, 255, 257, -256}) {
        EXPECT_EQ(KernelCreatePalette(entries.data(), count), 0u) << count;
    }
    EXPECT_EQ(KernelCreatePalette(nullptr, 256), 0u);
}

TEST(KernelPalette, EntriesReadBackByHandle) {
    const Bytes entries = PaletteEntriesOf({{10, 20, 30}, {40, 50, 60}}, 216);
    const uint32_t handle = KernelCreatePalette(entries.data(), 216);
    ASSERT_NE(handle, 0u);
    Bytes out(256 * 4, 0xEE);
    ASSERT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 216);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 216 * 4), entries);
    EXPECT_EQ(out[216 * 4], 0xEE) << "nothing past the entries";
    // Room for fewer entries: only those are copied.
    Bytes two(3 * 4, 0xEE);
    EXPECT_EQ(KernelGetPaletteEntries(handle, two.data(), 2), 2);
    EXPECT_EQ(Bytes(two.begin(), two.begin() + 8), Bytes(entries.begin(), entries.begin() + 8));
    EXPECT_EQ(two[8], 0xEE);
    for (uint32_t unknown : {0u, 1u, 0xFFFFFFFFu, handle + 1000000u}) {
        EXPECT_EQ(KernelGetPaletteEntries(unknown, out.data(), 256), 0) << unknown;
    }
}

}  // namespace

namespace {

using flictest::TestBitmap;

// Entries that differ from those of every other k.
Bytes DistinctEntries(uint32_t k) {
    Bytes entries(256 * 4, 0);
    entries[0] = static_cast<uint8_t>(k);
    entries[1] = static_cast<uint8_t>(k >> 8);
    entries[2] = static_cast<uint8_t>(k >> 16);
    entries[4] = static_cast<uint8_t>(k >> 24);
    return entries;
}

// A host that plays many animations in one process: each palette goes with the bitmap that
// used it, so the kernel holds the same few palettes after a million as after one.
TEST(KernelPalette, AMillionDistinctPalettesComeAndGo) {
    constexpr uint32_t kPalettes = 1000000;
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(2, 1));
    const int32_t baseline = KernelTestPaletteCount();
    const uint8_t row[2] = {1, 2};
    int32_t most = 0;
    uint32_t handle = 0;
    for (uint32_t k = 0; k < kPalettes; ++k) {
        const Bytes entries = DistinctEntries(k);
        handle = KernelCreatePalette(entries.data(), 256);
        ASSERT_NE(handle, 0u) << k;
        // As the decoder does: the field is assigned, then the rows are patched.
        bitmap->palette = handle;
        ASSERT_EQ(KernelPutRow(bitmap.get(), row, 0, 2), 2);
        most = std::max(most, KernelTestPaletteCount() - baseline);
    }
    EXPECT_LE(most, 1);
    KernelReleaseBitmap(bitmap.get());
    EXPECT_LE(KernelTestPaletteCount(), baseline);
    Bytes out(256 * 4);
    EXPECT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 0) << "gone with its bitmap";
}

// Handles made and never put on a bitmap wait for one among the last few only.
TEST(KernelPalette, PalettesNoBitmapTookAreKeptForAWhileOnly) {
    const int32_t baseline = KernelTestPaletteCount();
    uint32_t first = 0;
    for (uint32_t k = 0; k < 5000; ++k) {
        const Bytes entries = DistinctEntries(k + 2000000);
        const uint32_t handle = KernelCreatePalette(entries.data(), 256);
        if (k == 0) first = handle;
    }
    EXPECT_LE(KernelTestPaletteCount() - baseline, 1024);
    Bytes out(256 * 4);
    EXPECT_EQ(KernelGetPaletteEntries(first, out.data(), 256), 0);
}

// Copies share a palette; it stays while any of them holds it, and its handle is never given
// to another palette afterwards.
TEST(KernelPalette, APaletteStaysWhileABitmapHoldsIt) {
    const Bytes entries = DistinctEntries(3000000);
    Bytes out(256 * 4);
    uint32_t handle = 0;
    int32_t held = 0;  // with this palette
    {
        TestBitmap source;
        ASSERT_TRUE(source.Make(3, 3));
        handle = KernelCreatePalette(entries.data(), 256);
        held = KernelTestPaletteCount();
        source->palette = handle;
        TestBitmap copy;
        ASSERT_EQ(KernelCopyBitmap(copy.get(), source.get()), 1);
        EXPECT_EQ(copy->palette, handle);
        // A byte copy of the record names the palette too, but holds no reference of its own:
        // letting it go takes nothing from the others.
        BitmapRecord bytes = *source.get();
        KernelReleaseBitmap(&bytes);
        KernelFreeBitmap(source.get());
        EXPECT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 256);
        EXPECT_EQ(out, entries);
        EXPECT_EQ(KernelTestPaletteCount(), held);
    }
    EXPECT_EQ(KernelTestPaletteCount(), held - 1);
    EXPECT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 0);
    const uint32_t again = KernelCreatePalette(entries.data(), 256);
    EXPECT_NE(again, handle) << "a handle names one palette for good";
}

// A canvas of no rows is never asked for a row, so the kernel never sees it use its palette. A
// host bitmap handed the same handle and let go of must not take the canvas's reference with
// it; once the canvas has gone too, the palette waits like any other that no bitmap took.
TEST(KernelPalette, ACanvasWithoutRowsKeepsItsPalettePastTheHostsBitmaps) {
    const Bytes entries = DistinctEntries(4000000);
    Bytes out(256 * 4);
    uint32_t handle = 0;
    int32_t held = 0;
    {
        TestBitmap canvas;
        ASSERT_TRUE(canvas.Make(16, 0));
        handle = KernelCreatePalette(entries.data(), 256);
        held = KernelTestPaletteCount();
        canvas->palette = handle;
        for (int page = 0; page < 3; ++page) {
            BitmapRecord shown{};
            shown.palette = canvas->palette;
            KernelReleaseBitmap(&shown);
            EXPECT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 256) << page;
        }
        KernelReleaseBitmap(canvas.get());
    }
    EXPECT_LE(KernelTestPaletteCount(), held);
    for (uint32_t k = 0; k < 1024; ++k) {
        const Bytes more = DistinctEntries(k + 5000000);
        KernelCreatePalette(more.data(), 256);
    }
    EXPECT_EQ(KernelGetPaletteEntries(handle, out.data(), 256), 0) << "gone in the end";
}

}  // namespace
