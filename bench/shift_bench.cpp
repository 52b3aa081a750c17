// Moving the tail of a multi-MB file near its front, as an insert or a deletion at page 2 does,
// against reading the same bytes once. The counters give the bytes the process read and wrote
// through the system (/proc/self/io), per byte moved.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/tail_shift.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kFileBytes = 16u << 20;
constexpr uint32_t kEditPoint = 128 + 4000;        // behind a small first frame
constexpr uint32_t kFrameBytes = 320 * 200 + 800;  // a full frame of 320 x 200

struct SystemBytes {
    int64_t read = 0;
    int64_t written = 0;
    int64_t kernelRead = 0;  // between the kernel's buffers and the files
    int64_t kernelWritten = 0;
};

// The bytes this process has passed through read and write calls of the system so far, and
// those the kernel moved between its buffers and the files.
SystemBytes ProcessBytes() {
    std::ifstream io("/proc/self/io");
    SystemBytes bytes;
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") bytes.read = value;
        if (key == "wchar:") bytes.written = value;
    }
    const KernelTransferCounts kernel = KernelTestTransferCounts();
    bytes.kernelRead = static_cast<int64_t>(kernel.bytesRead);
    bytes.kernelWritten = static_cast<int64_t>(kernel.bytesWritten);
    return bytes;
}

void AddSince(const SystemBytes& start, const SystemBytes& end, SystemBytes* moved) {
    moved->read += end.read - start.read;
    moved->written += end.written - start.written;
    moved->kernelRead += end.kernelRead - start.kernelRead;
    moved->kernelWritten += end.kernelWritten - start.kernelWritten;
}

class TailFile {
  public:
    TailFile() : path_(dir_.path("tail.bin")) {
        flictest::Bytes bytes(kFileBytes);
        for (uint32_t k = 0; k < kFileBytes; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + 3);
        flictest::WriteFileBytes(path_, bytes);
        handle_ = KernelOpen(path_.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
    }
    ~TailFile() {
        if (handle_ >= 0) KernelClose(handle_);
    }
    int32_t handle() const { return handle_; }

  private:
    flictest::TempDir dir_;
    std::string path_;
    int32_t handle_ = -1;
};

void Report(benchmark::State& state, const SystemBytes& moved, int64_t tailBytes) {
    const double total = static_cast<double>(tailBytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["read_per_byte"] = static_cast<double>(moved.read) / total;
    state.counters["written_per_byte"] = static_cast<double>(moved.written) / total;
    state.counters["kernel_read_per_byte"] = static_cast<double>(moved.kernelRead) / total;
    state.counters["kernel_written_per_byte"] = static_cast<double>(moved.kernelWritten) / total;
}

// Arg 0: opening room for a full frame (insert); 1: closing it again (delete).
void BM_ShiftTail(benchmark::State& state) {
    const bool closing = state.range(0) != 0;
    TailFile file;
    if (file.handle() < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    const uint32_t opened = kEditPoint + kFrameBytes;
    const int32_t handle = file.handle();
    const auto shift = [&](uint32_t from, uint32_t to) {
        if (ShiftFileTail(handle, from, to) != RESULT_SUCCESS) state.SkipWithError("move failed");
    };
    SystemBytes moved;
    for (auto _ : state) {
        state.PauseTiming();
        if (closing) shift(kEditPoint, opened);
        const SystemBytes start = ProcessBytes();
        state.ResumeTiming();
        if (closing) {
            shift(opened, kEditPoint);
        } else {
            shift(kEditPoint, opened);
        }
        state.PauseTiming();
        const SystemBytes end = ProcessBytes();
        AddSince(start, end, &moved);
        if (!closing) shift(opened, kEditPoint);
        state.ResumeTiming();
    }
    Report(state, moved, kFileBytes - kEditPoint);
}
BENCHMARK(BM_ShiftTail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: the same tail read once, in large blocks.
void BM_ReadTail(benchmark::State& state) {
    TailFile file;
    if (file.handle() < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    std::vector<uint8_t> block(4u << 20);
    SystemBytes moved;
    for (auto _ : state) {
        state.PauseTiming();
        const SystemBytes start = ProcessBytes();
        state.ResumeTiming();
        KernelSeek(file.handle(), static_cast<int32_t>(kEditPoint), KERNEL_SEEK_SET);
        for (uint32_t left = kFileBytes - kEditPoint; left > 0;) {
            const uint32_t n = left < block.size() ? left : static_cast<uint32_t>(block.size());
            KernelRead(file.handle(), block.data(), n);
            left -= n;
        }
        benchmark::DoNotOptimize(block.data());
        state.PauseTiming();
        const SystemBytes end = ProcessBytes();
        AddSince(start, end, &moved);
        state.ResumeTiming();
    }
    Report(state, moved, kFileBytes - kEditPoint);
}
BENCHMARK(BM_ReadTail)->Unit(benchmark::kMillisecond);

}  // namespace
