// Whole edits in place near the front and at the end of a 6 MB animation (60 pages of 320 x 200):
// what the room reserved, the copies kept for an undo and the one move of the tail cost, against
// reading the file once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kWidth = 320;
constexpr uint16_t kHeight = 200;
constexpr size_t kPages = 60;

const flictest::Bytes& Animation() {
    static const flictest::Bytes bytes = [] {
        flictest::TempDir dir;
        const std::string path = dir.path("build.flc");
        flictest::SaveAnimation(path, flictest::SeededPictures(kWidth, kHeight, kPages, 3));
        return flictest::ReadFileBytes(path);
    }();
    return bytes;
}

enum Edit { kInsertAtPage2, kReplacePage2, kDeletePage2, kAppend };

void BM_EditInPlace(benchmark::State& state) {
    const auto edit = static_cast<Edit>(state.range(0));
    const flictest::Bytes& animation = Animation();
    flictest::TempDir dir;
    const std::string path = dir.path("edit.flc");
    flictest::SaveHost host(flictest::SeededPicture(kWidth, kHeight, 500));
    for (auto _ : state) {
        state.PauseTiming();
        flictest::WriteFileBytes(path, animation);
        state.ResumeTiming();
        int32_t r = RESULT_SUCCESS;
        switch (edit) {
            case kInsertAtPage2:
                r = fltSave(host.Request(path, 2, SAVE_FLAGS_INSERT));
                break;
            case kReplacePage2:
                r = fltSave(host.Request(path, 2, SAVE_FLAGS_REPLACE));
                break;
            case kDeletePage2: {
                DeletePageRequest request{};
                request.fileName = path.c_str();
                request.pageNumber = 2;
                r = fltDeletePage(&request);
                break;
            }
            case kAppend:
                r = fltSave(host.Request(path, 0, 0, SAVE_FLAG_APPEND));
                break;
        }
        if (r != RESULT_SUCCESS) state.SkipWithError("edit failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * animation.size()));
}
BENCHMARK(BM_EditInPlace)
    ->ArgName("insert2_replace2_delete2_append")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

// The reference: the file read once through the kernel.
void BM_ReadAnimation(benchmark::State& state) {
    const flictest::Bytes& animation = Animation();
    flictest::TempDir dir;
    const std::string path = dir.path("read.flc");
    flictest::WriteFileBytes(path, animation);
    std::vector<uint8_t> block(1u << 20);
    for (auto _ : state) {
        const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        while (KernelRead(file, block.data(), static_cast<uint32_t>(block.size())) > 0) {
        }
        KernelClose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * animation.size()));
}
BENCHMARK(BM_ReadAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
