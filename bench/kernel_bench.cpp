// The kernel services that decoders call per byte and per row, and the file transfers of the
// module's access patterns, each beside memcpy of the same bytes from memory. The counter
// reads_per_byte is how many bytes the kernel read from the file for every byte delivered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kFileBytes = 1 << 20;
constexpr int32_t kRowBytes = 320;
constexpr int32_t kRows = 200;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kHeaderStride = 9973;  // frame records of about 10 KB
constexpr uint32_t kBlockBytes = 1024;

// A 1 MiB file of the given bytes, open for reading and writing, closed when it goes.
class BenchFile {
  public:
    BenchFile() : content_(kFileBytes) {
        // 31 is odd, so the bytes run through all 256 values before they repeat; the product wraps
        // to a byte, as 9 * 31 = 279 is stored as 23.
        for (uint32_t k = 0; k < kFileBytes; ++k) content_[k] = static_cast<uint8_t>(k * 31);
        path_ = dir_.path("bench.bin");
        flictest::WriteFileBytes(path_, content_);
        // Opened only after the content is written, and for both directions, because the large
        // transfer also writes through this handle. A negative handle means the open failed, which
        // ok() reports.
        handle_ = KernelOpen(path_.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
    }
    ~BenchFile() { KernelClose(handle_); }
    bool ok() const { return handle_ >= 0; }
    int32_t handle() const { return handle_; }
    // The same bytes as in the file, held in memory: the reference benchmarks copy from here and
    // so need no check of ok().
    const uint8_t* bytes() const { return content_.data(); }

  private:
    flictest::TempDir dir_;
    std::string path_;
    flictest::Bytes content_;
    int32_t handle_ = -1;
};

// The ratio comes from the growth of a running count, so `before` must be taken after the file is
// set up and ahead of the timed loop. A result of 1 means as many bytes read as delivered, and
// more means that some were read without being delivered or read repeatedly. With nothing
// delivered it is 0, which avoids a division by zero.
void CountReads(benchmark::State& state, const KernelTransferCounts& before, uint64_t delivered) {
    const uint64_t read = KernelTestTransferCounts().bytesRead - before.bytesRead;
    state.counters["reads_per_byte"] =
        delivered == 0 ? 0.0 : static_cast<double>(read) / static_cast<double>(delivered);
}

// Reads a 1 MiB file from start to end in units of `unit` bytes.
void BM_KernelReadSmall(benchmark::State& state) {
    const uint32_t unit = static_cast<uint32_t>(state.range(0));
    BenchFile file;
    if (!file.ok()) return state.SkipWithError("cannot open");
    const KernelTransferCounts before = KernelTestTransferCounts();
    // Holds the largest unit registered below, 2 bytes; a larger argument needs a larger buffer.
    // The unit must also divide the file size, or the byte totals after the loop would be off.
    uint8_t buffer[2];
    for (auto _ : state) {
        // Every pass has to rewind, or the second would start at the end of the file and read
        // nothing.
        KernelSeek(file.handle(), 0, KERNEL_SEEK_SET);
        uint32_t sum = 0;
        for (uint32_t at = 0; at < kFileBytes; at += unit) {
            KernelRead(file.handle(), buffer, unit);
            sum += buffer[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    CountReads(state, before, static_cast<uint64_t>(state.iterations()) * kFileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kFileBytes / unit));
}
BENCHMARK(BM_KernelReadSmall)->Arg(1)->Arg(2);

// The cost of a function call that copies the same bytes: what a small read is held against.
__attribute__((noinline)) void CopyCall(uint8_t* to, const uint8_t* from, uint32_t count) {
    std::memcpy(to, from, count);
    // Tells the compiler that the copied bytes may be read elsewhere, so the memcpy stays even
    // where a caller ignores part of the result.
    benchmark::ClobberMemory();
}

// Runs the loop of BM_KernelReadSmall with the same units, but from memory, so the two can be
// compared argument by argument.
void BM_ReferenceCallSmall(benchmark::State& state) {
    const uint32_t unit = static_cast<uint32_t>(state.range(0));
    BenchFile file;
    uint8_t buffer[2];
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t at = 0; at < kFileBytes; at += unit) {
            CopyCall(buffer, file.bytes() + at, unit);
            sum += buffer[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kFileBytes / unit));
}
BENCHMARK(BM_ReferenceCallSmall)->Arg(1)->Arg(2);

// Frame headers: 16 bytes, then a seek to the next record.
void BM_KernelHeaderReads(benchmark::State& state) {
    BenchFile file;
    if (!file.ok()) return state.SkipWithError("cannot open");
    const KernelTransferCounts before = KernelTestTransferCounts();
    uint8_t header[kHeaderBytes];
    uint64_t delivered = 0;
    for (auto _ : state) {
        // The bound admits only whole headers: 106 of them a pass, at 0, 9973 and so on up to
        // 1047165.
        for (uint32_t at = 0; at + kHeaderBytes <= kFileBytes; at += kHeaderStride) {
            KernelSeek(file.handle(), static_cast<int32_t>(at), KERNEL_SEEK_SET);
            KernelRead(file.handle(), header, kHeaderBytes);
            benchmark::DoNotOptimize(header);
            delivered += kHeaderBytes;
        }
    }
    // Only the 16 header bytes count as delivered, so whatever the kernel reads beyond them raises
    // the ratio.
    CountReads(state, before, delivered);
    state.SetItemsProcessed(static_cast<int64_t>(delivered / kHeaderBytes));
}
BENCHMARK(BM_KernelHeaderReads);

// Copies the same 106 headers a pass from memory, as the baseline for BM_KernelHeaderReads.
void BM_ReferenceHeaderCopies(benchmark::State& state) {
    BenchFile file;
    uint8_t header[kHeaderBytes];
    uint64_t copied = 0;
    for (auto _ : state) {
        for (uint32_t at = 0; at + kHeaderBytes <= kFileBytes; at += kHeaderStride) {
            std::memcpy(header, file.bytes() + at, kHeaderBytes);
            benchmark::DoNotOptimize(header);
            copied += kHeaderBytes;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(copied / kHeaderBytes));
}
BENCHMARK(BM_ReferenceHeaderCopies);

// The file-tail move: 1 KiB blocks from the back of the file to its front.
void BM_KernelBackwardBlocks(benchmark::State& state) {
    BenchFile file;
    if (!file.ok()) return state.SkipWithError("cannot open");
    const KernelTransferCounts before = KernelTestTransferCounts();
    uint8_t block[kBlockBytes];
    for (auto _ : state) {
        // The offset is signed so that the loop can end: after the block at 0 it becomes -1024.
        // The file size is a multiple of the block size, so the 1024 blocks cover it exactly.
        for (int32_t at = kFileBytes - kBlockBytes; at >= 0; at -= kBlockBytes) {
            // A read leaves the position behind its block, so each step has to seek back to reach
            // the block in front.
            KernelSeek(file.handle(), at, KERNEL_SEEK_SET);
            KernelRead(file.handle(), block, kBlockBytes);
            benchmark::DoNotOptimize(block);
        }
    }
    CountReads(state, before, static_cast<uint64_t>(state.iterations()) * kFileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_KernelBackwardBlocks);

// Visits the blocks in the same backward order as BM_KernelBackwardBlocks, so that only the source
// of the bytes differs.
void BM_ReferenceBackwardBlocks(benchmark::State& state) {
    BenchFile file;
    uint8_t block[kBlockBytes];
    for (auto _ : state) {
        for (int32_t at = kFileBytes - kBlockBytes; at >= 0; at -= kBlockBytes) {
            std::memcpy(block, file.bytes() + at, kBlockBytes);
            benchmark::DoNotOptimize(block);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReferenceBackwardBlocks);

// 1 MiB in one call, read (write: 1) from the page cache.
void BM_KernelLargeTransfer(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    BenchFile file;
    if (!file.ok()) return state.SkipWithError("cannot open");
    // Starts as a copy of the file, so the write variant puts back the bytes that are already
    // there.
    flictest::Bytes buffer(file.bytes(), file.bytes() + kFileBytes);
    const KernelTransferCounts before = KernelTestTransferCounts();
    for (auto _ : state) {
        // Without the rewind a second read would find the end of the file and count as short, and
        // a second write would make the file grow.
        KernelSeek(file.handle(), 0, KERNEL_SEEK_SET);
        const int32_t done = write ? KernelWrite(file.handle(), buffer.data(), kFileBytes)
                                   : KernelRead(file.handle(), buffer.data(), kFileBytes);
        if (done != static_cast<int32_t>(kFileBytes)) return state.SkipWithError("short");
        benchmark::DoNotOptimize(buffer.data());
    }
    // The ratio concerns bytes read from the file, so the write variant reports none.
    if (!write) CountReads(state, before, static_cast<uint64_t>(state.iterations()) * kFileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_KernelLargeTransfer)->ArgName("write")->Arg(0)->Arg(1);

void BM_ReferenceLargeCopy(benchmark::State& state) {
    BenchFile file;
    flictest::Bytes buffer(kFileBytes);
    for (auto _ : state) {
        std::memcpy(buffer.data(), file.bytes(), kFileBytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReferenceLargeCopy);

void BM_KernelRows(benchmark::State& state) {
    const bool put = state.range(0) != 0;
    BitmapRecord bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    // Memory is requested only once the record is set up, as || stops at the first failure; both
    // calls report success as 1. At 8 bits a pixel, a row of 320 pixels fills exactly the 320
    // bytes of `row`.
    if (KernelInitBitmap(&bitmap, kRowBytes, kRows, 8) != 1 || KernelAllocBitmap(&bitmap, 1) != 1) {
        state.SkipWithError("no bitmap");
        return;
    }
    uint8_t row[kRowBytes];
    std::memset(row, 7, sizeof(row));
    for (auto _ : state) {
        // One iteration moves all 200 rows in a single direction, chosen by the argument: 0 gets
        // them from the bitmap, 1 puts them into it. The totals below therefore count 200 items
        // and 64000 bytes for each iteration.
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
