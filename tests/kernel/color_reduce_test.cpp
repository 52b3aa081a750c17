// Reducing a picture onto given entries: every pixel becomes the index of the nearest one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/kernel.h"
#include "host/result.h"
#include "tests/support/kernel_bitmaps.h"

namespace {

using flictest::CubeEntries;
using flictest::PaletteOf;
using flictest::TestBitmap;
using Bytes = std::vector<uint8_t>;

// Index of the cube entry with levels r, g, b (0..5 each).
uint8_t Cube(int r, int g, int b) {
    // Blue varies fastest, then green, then red, so the highest index is 36 * 5 + 6 * 5 + 5 = 215.
    // Levels are 51 apart: red 255, green 0 and blue 102 are levels 5, 0 and 2, index 182.
    return static_cast<uint8_t>(36 * r + 6 * g + b);
}

// Works in place when both arguments are the same bitmap. The entries live only for the duration
// of the call.
int32_t ReduceOntoCube(BitmapRecord* destination, BitmapRecord* source) {
    const Bytes cube = CubeEntries();
    return KernelColorReduce(destination, source, 8, KERNEL_REDUCE_NEAREST, cube.data(), 0, 216, 0,
                             0);
}

TEST(KernelColorReduce, MapsEachColourToTheNearestCubeEntry) {
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(3, 2, {0, 1, 2, 3, 4, 5}));
    // Each channel rounds to its closest level on its own, since the cube holds every combination.
    // In the fourth colour green 25 is 25 from 0 and 26 from 51, giving level 0, and blue 77 is 25
    // from 102 and 26 from 51, giving level 2.
    bitmap->palette = PaletteOf({{0, 0, 0},
                                 {255, 255, 255},
                                 {250, 5, 100},    // 255, 0, 102
                                 {26, 25, 77},     // 51 is 25 away from 26, 0 is 26 away
                                 {130, 180, 220},  // 153, 204, 204
                                 {60, 60, 60}});
    ASSERT_EQ(ReduceOntoCube(bitmap.get(), bitmap.get()), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.Pixels(), (Bytes{Cube(0, 0, 0), Cube(5, 5, 5), Cube(5, 0, 2), Cube(1, 0, 2),
                                      Cube(3, 4, 4), Cube(1, 1, 1)}));
    const Bytes cube = CubeEntries();
    // The comparison relies on KernelCreatePalette returning the same value whenever it is given
    // the same 216 entries.
    EXPECT_EQ(bitmap->palette, KernelCreatePalette(cube.data(), 216))
        << "the picture carries the entries it now indexes";
}

// Against the plain definition (smallest squared RGB distance, ties to the lower index) over
// target entries that are random, few in greens (many ties on the searched axis), repeated
// (whole ties), or few in number.
TEST(KernelColorReduce, EveryColourGoesToTheNearestEntryWithTiesToTheLowerIndex) {
    struct Case {
        const char* name;
        int32_t count;
        uint32_t greenLevels;  // distinct greens among the targets (256: any)
        uint32_t repeatEvery;  // an entry repeats an earlier one every so many (0: never)
    };
    const Case cases[] = {{"random 256", 256, 256, 0},  {"four greens", 256, 4, 0},
                          {"one green", 200, 1, 0},     {"repeated entries", 256, 256, 3},
                          {"three entries", 3, 256, 0}, {"one entry", 1, 256, 0}};
    // A fixed start gives the same colours on each run, so a reported round and colour can be
    // reproduced. The low bits of such a generator repeat quickly, hence the shift by 8.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            std::vector<flictest::TestColour> targets;
            for (int32_t k = 0; k < c.count; ++k) {
                // The first entry has nothing to repeat, and next() % 0 would be undefined, so k
                // must be above 0.
                if (c.repeatEvery != 0 && k > 0 && next() % c.repeatEvery == 0) {
                    targets.push_back(targets[next() % targets.size()]);
                    continue;
                }
                // Four levels give the greens 0, 64, 128 and 192, one level gives only 0, and 256
                // levels give any value.
                const uint32_t g = next() % c.greenLevels * (256 / c.greenLevels);
                targets.push_back({static_cast<uint8_t>(next()), static_cast<uint8_t>(g),
                                   static_cast<uint8_t>(next())});
            }
            std::vector<flictest::TestColour> sources;
            for (int k = 0; k < 256; ++k) {
                // Half of them right on or next to a target, the rest anywhere.
                flictest::TestColour colour = targets[next() % targets.size()];
                if (k % 2 == 1) {
                    colour = {static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                              static_cast<uint8_t>(next())};
                } else if (k % 4 == 2) {
                    // One step off the target in green; 255 wraps to 0. For k divisible by 4 the
                    // colour stays exactly on a target.
                    colour.green = static_cast<uint8_t>(colour.green + 1);
                }
                sources.push_back(colour);
            }
            Bytes indices(256);
            // Pixel k has index k, so after the reduction pixel k holds the answer for source
            // colour k.
            for (int k = 0; k < 256; ++k) indices[k] = static_cast<uint8_t>(k);
            TestBitmap bitmap;
            ASSERT_TRUE(bitmap.Make(16, 16, indices));
            bitmap->palette = PaletteOf(sources);
            const Bytes entries = flictest::PaletteEntriesOf(targets, c.count);
            ASSERT_EQ(KernelColorReduce(bitmap.get(), bitmap.get(), 8, KERNEL_REDUCE_NEAREST,
                                        entries.data(), 0, c.count, 0, 0),
                      RESULT_SUCCESS);
            const Bytes got = bitmap.Pixels();
            for (int k = 0; k < 256; ++k) {
                int best = 0;
                // The largest possible distance is 3 * 255 * 255 = 195075, far below this start
                // value, so the first entry is always taken. The strict comparison then keeps the
                // lower index on a tie.
                int bestDistance = 1 << 30;
                for (int32_t t = 0; t < c.count; ++t) {
                    const int dr = targets[t].red - sources[k].red;
                    const int dg = targets[t].green - sources[k].green;
                    const int db = targets[t].blue - sources[k].blue;
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        best = t;
                        bestDistance = distance;
                    }
                }
                ASSERT_EQ(got[k], best) << c.name << ", round " << round << ", colour " << k;
            }
        }
    }
}

TEST(KernelColorReduce, IndicesWithoutPaletteAreGreyLevels) {
    TestBitmap bitmap;
    // 130 is 23 from 153 and 28 from 102, so it goes to level 3; 200 is 4 from 204 and goes to
    // level 4.
    ASSERT_TRUE(bitmap.Make(4, 1, {0, 130, 200, 255}));
    ASSERT_EQ(ReduceOntoCube(bitmap.get(), bitmap.get()), RESULT_SUCCESS);
    EXPECT_EQ(bitmap.Pixels(), (Bytes{Cube(0, 0, 0), Cube(3, 3, 3), Cube(4, 4, 4), Cube(5, 5, 5)}));
}

TEST(KernelColorReduce, SeparateDestinationLeavesTheSourceAlone) {
    TestBitmap source;
    ASSERT_TRUE(source.Make(2, 2, {1, 0, 0, 1}));
    source->palette = PaletteOf({{0, 0, 0}, {255, 0, 0}});
    source->rowOrder = 2;
    const uint32_t sourcePalette = source->palette;
    // Handed over without size or storage: the reduction has to give it both, along with the
    // source's row order.
    TestBitmap destination;
    ASSERT_EQ(ReduceOntoCube(destination.get(), source.get()), RESULT_SUCCESS);
    EXPECT_EQ(destination->width, 2);
    EXPECT_EQ(destination->height, 2);
    EXPECT_EQ(destination->rowOrder, 2u);
    EXPECT_EQ(destination.Pixels(), (Bytes{Cube(5, 0, 0), 0, 0, Cube(5, 0, 0)}));
    EXPECT_EQ(source.Pixels(), (Bytes{1, 0, 0, 1}));
    EXPECT_EQ(source->palette, sourcePalette);
}

TEST(KernelColorReduce, RefusesWhatItCannotReduce) {
    TestBitmap bitmap;
    const Bytes cube = CubeEntries();
    EXPECT_LT(ReduceOntoCube(bitmap.get(), bitmap.get()), 0) << "no storage";
    ASSERT_TRUE(bitmap.Make(2, 1, {3, 4}));
    struct Case {
        int32_t depth;
        uint32_t flags;
        const uint8_t* entries;
        int32_t count;
    };
    // Each case has a single wrong argument; 257 is one entry more than an 8-bit index can name.
    // The same bitmap goes through all cases, so a refusal that had already changed pixels would
    // show.
    const Case cases[] = {
        {24, KERNEL_REDUCE_NEAREST, cube.data(), 216}, {8, 0x10, cube.data(), 216},
        {8, KERNEL_REDUCE_NEAREST, nullptr, 216},      {8, KERNEL_REDUCE_NEAREST, cube.data(), 0},
        {8, KERNEL_REDUCE_NEAREST, cube.data(), 257},
    };
    for (const Case& c : cases) {
        EXPECT_LT(KernelColorReduce(bitmap.get(), bitmap.get(), c.depth, c.flags, c.entries, 0,
                                    c.count, 0, 0),
                  0);
        EXPECT_EQ(bitmap.Pixels(), (Bytes{3, 4}));
    }
}

}  // namespace
