// The kernel work behind every postage stamp: a page scaled down to the stamp through its
// palette (each stamp pixel the mean colour of the area it covers, mapped to the nearest palette
// entry), then reduced onto the six-level colour cube. The reference is one pass over the page's
// pixels through its palette, the least any area mean can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/kernel.h"
#include "tests/support/kernel_bitmaps.h"

namespace {

using flictest::TestBitmap;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kStampWidth = 100;
constexpr int32_t kStampHeight = 75;

uint32_t Next(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// A page of noise over 256 colours, or of smooth bands (neighbouring pixels alike, as in a
// drawing), in a palette of random colours.
struct Page {
    Bytes pixels;
    Bytes entries;
};

Page MakePage(bool noise) {
    uint32_t state = 99;
    Page page;
    page.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            page.pixels[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint8_t>(noise ? Next(&state) : (x / 40 + y / 30 * 16));
        }
    }
    page.entries.resize(256 * 4);
    for (int k = 0; k < 256; ++k) {
        page.entries[4 * k] = static_cast<uint8_t>(Next(&state));
        page.entries[4 * k + 1] = static_cast<uint8_t>(Next(&state));
        page.entries[4 * k + 2] = static_cast<uint8_t>(Next(&state));
        page.entries[4 * k + 3] = 0;
    }
    return page;
}

void BM_ResizeToStamp(benchmark::State& state) {
    const Page page = MakePage(state.range(0) == 1);
    for (auto _ : state) {
        state.PauseTiming();
        TestBitmap bitmap;
        if (!bitmap.Make(kWidth, kHeight, page.pixels)) state.SkipWithError("no bitmap");
        bitmap->palette = KernelCreatePalette(page.entries.data(), 256);
        state.ResumeTiming();
        if (KernelResizeBitmap(bitmap.get(), kStampWidth, kStampHeight, KERNEL_RESIZE_QUALITY) !=
            1) {
            state.SkipWithError("the resize failed");
        }
    }
    state.SetLabel(state.range(0) == 1 ? "640x480 noise to 100x75" : "640x480 bands to 100x75");
}

void BM_ReduceStampToCube(benchmark::State& state) {
    const Page page = MakePage(true);
    const Bytes cube = flictest::CubeEntries();
    Bytes pixels(page.pixels.begin(), page.pixels.begin() + kStampWidth * kStampHeight);
    for (auto _ : state) {
        state.PauseTiming();
        TestBitmap bitmap;
        if (!bitmap.Make(kStampWidth, kStampHeight, pixels)) state.SkipWithError("no bitmap");
        bitmap->palette = KernelCreatePalette(page.entries.data(), 256);
        state.ResumeTiming();
        if (KernelColorReduce(bitmap.get(), bitmap.get(), 8, KERNEL_REDUCE_NEAREST, cube.data(), 0,
                              216, 0, 0) != 1) {
            state.SkipWithError("the reduction failed");
        }
    }
}

// The floor: every page pixel's colour summed once.
void BM_PagePixelsThroughPalette(benchmark::State& state) {
    const Page page = MakePage(true);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint8_t p : page.pixels) sum += page.entries[4 * p] + page.entries[4 * p + 1];
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_ResizeToStamp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReduceStampToCube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagePixelsThroughPalette)->Unit(benchmark::kMicrosecond);
