// Whole-animation decoding through the exports, the way a host steps through pages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "host/exports.h"
#include "host/result.h"
#include "tests/support/test_support.h"

namespace {

int32_t DropRow(uint32_t, BitmapRecord*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

// Loads every page in order with one holder; returns the pages delivered.
int32_t PlayThrough(const std::string& path) {
    flictest::HolderBox box;
    FileInfoRecord info{};
    if (flictest::InfoOnFile(path, &info, &box.holder, 1) != RESULT_SUCCESS) return 0;
    BitmapRecord bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = DropRow;
    request.holder = &box.holder;
    int32_t pages = 0;
    for (int32_t page = 1; page <= info.totalPages; ++page) {
        request.pageNumber = page;
        if (fltLoad(&request) != RESULT_SUCCESS) break;
        ++pages;
    }
    fltFreeData(box.state(), 0);
    return pages;
}

void BM_PlayThrough(benchmark::State& state, const char* sample) {
    const std::string path = flictest::SamplePath(sample);
    int64_t pages = 0;
    for (auto _ : state) pages += PlayThrough(path);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// Loading one late page from scratch replays every frame before it.
void BM_LoadLastPageCold(benchmark::State& state) {
    const std::string path = flictest::SamplePath("pillow_a.fli");
    for (auto _ : state) {
        flictest::LoadedPage page = flictest::LoadPage(path, 0);
        benchmark::DoNotOptimize(page.pixels.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_PlayThrough, fli_delta_320x200, "pillow_a.fli");
BENCHMARK_CAPTURE(BM_PlayThrough, flc_delta_128x256, "maxr_saveload.flc");
BENCHMARK_CAPTURE(BM_PlayThrough, flc_prefix_stamp, "pillow_2422.flc");
BENCHMARK(BM_LoadLastPageCold);
