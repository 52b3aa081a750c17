// Stepping through every page of the real samples with the format core's lenient reader (what
// the tool's reading commands, libflic's FLIC_OPEN_LENIENT and the Pillow plugin use), against
// the module's fltLoad on the same file in the same run: the lenient walk and its chunk rule
// should cost no more than the strict path.
#include <benchmark/benchmark.h>

#include <string>

#include "container/owners.h"
#include "decode/lenient_reader.h"
#include "host/exports.h"
#include "host/kernel.h"
#include "host/result.h"
#include "tests/support/test_support.h"

namespace {

const char* const kSamples[] = {"pillow_a.fli", "maxr_saveload.flc", "pillow_2422.flc"};

int32_t DropRow(uint32_t, BitmapRecord*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

void BM_ModuleSteps(benchmark::State& state) {
    const std::string path = flictest::SamplePath(kSamples[state.range(0)]);
    flictest::HolderBox box;
    FileInfoRecord info{};
    if (flictest::InfoOnFile(path, &info, &box.holder, 1) != RESULT_SUCCESS) {
        state.SkipWithError("fltInfo failed");
        return;
    }
    BitmapRecord bitmap{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = DropRow;
    request.holder = &box.holder;
    for (auto _ : state) {
        for (int32_t page = 1; page <= info.totalPages; ++page) {
            request.pageNumber = page;
            if (fltLoad(&request) != RESULT_SUCCESS) state.SkipWithError("fltLoad failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * info.totalPages);
    state.SetLabel(kSamples[state.range(0)]);
    fltFreeData(box.state(), 0);
}

void BM_LenientSteps(benchmark::State& state) {
    const std::string path = flictest::SamplePath(kSamples[state.range(0)]);
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    LenientReader reader;
    if (!file.ok() || reader.Open(file.get(), nullptr) != RESULT_SUCCESS) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        for (uint32_t page = 0; page < reader.pages(); ++page) {
            if (reader.Decode(page) != RESULT_SUCCESS) state.SkipWithError("decode failed");
        }
        // The next pass starts again from page 1, as the module's does.
        reader.Decode(0);
    }
    state.SetItemsProcessed(state.iterations() * reader.pages());
    state.SetLabel(kSamples[state.range(0)]);
}

BENCHMARK(BM_ModuleSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LenientSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
