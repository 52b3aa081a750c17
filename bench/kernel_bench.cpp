// The kernel services that decoders call per byte and per row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/kernel.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kFileBytes = 1 << 20;
constexpr int32_t kRowBytes = 320;
constexpr int32_t kRows = 200;

// Reads a 1 MiB file from start to end in units of `unit` bytes.
void BM_KernelReadSmall(benchmark::State& state) {
    const uint32_t unit = static_cast<uint32_t>(state.range(0));
    flictest::TempDir dir;
    const std::string path = dir.path("read.bin");
    flictest::WriteFileBytes(path, flictest::Bytes(kFileBytes, 0x42));
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (handle < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    uint8_t buffer[2];
    for (auto _ : state) {
        KernelSeek(handle, 0, KERNEL_SEEK_SET);
        uint32_t sum = 0;
        for (uint32_t at = 0; at < kFileBytes; at += unit) {
            KernelRead(handle, buffer, unit);
            sum += buffer[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    KernelClose(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kFileBytes / unit));
}
BENCHMARK(BM_KernelReadSmall)->Arg(1)->Arg(2);

void BM_KernelRows(benchmark::State& state) {
    const bool put = state.range(0) != 0;
    BitmapRecord bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    if (KernelInitBitmap(&bitmap, kRowBytes, kRows, 8) != 1 || KernelAllocBitmap(&bitmap, 1) != 1) {
        state.SkipWithError("no bitmap");
        return;
    }
    uint8_t row[kRowBytes];
    std::memset(row, 7, sizeof(row));
    for (auto _ : state) {
        for (int32_t y = 0; y < kRows; ++y) {
            if (put) {
                KernelPutRow(&bitmap, row, y, kRowBytes);
            } else {
                KernelGetRow(&bitmap, row, y, kRowBytes);
            }
        }
        benchmark::DoNotOptimize(row);
    }
    KernelFreeBitmap(&bitmap);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kRowBytes);
}
BENCHMARK(BM_KernelRows)->ArgName("put")->Arg(0)->Arg(1);

}  // namespace
