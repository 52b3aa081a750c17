// Palette handles: made once per distinct palette, read back by hosts.
#include <gtest/gtest.h>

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
