// Deep-colour files through the core's deep replay, page after page as libflic's RGB reader and
// the tool read them: each page decoded and its rows widened to RGB. Generated 640 x 480 files of
// 15 and 24 bits: a 64 x 64 block moving as DTA_LC deltas over a first page of pixel runs, and
// every page a DTA_COPY of noise. The reference is a memcpy of one RGB page; ffmpeg's decoding of
// the same files is measured as a whole process (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/animations.h"
#include "container/file_io.h"
#include "container/owners.h"
#include "decode/deep_frames.h"
#include "tests/support/test_support.h"

namespace {

using flictest::ByteBuilder;
using flictest::Bytes;

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint16_t kPages = 60;

Bytes Pixel(uint32_t c, uint32_t pixelBytes) {
    if (pixelBytes == 3) return Bytes{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    return Bytes{uint8_t(c), uint8_t((c >> 8) & 0x7F)};
}

// Page 1 in pixel runs of 16, then a 64 x 64 block moving 8 pixels a page as line deltas (or,
// with `copies`, every page a DTA_COPY of noise).
Bytes DeepFile(uint16_t depth, bool copies) {
    const uint32_t pixelBytes = depth == 24 ? 3 : 2;
    flictest::HeaderFields header;
    header.depth = depth;
    header.width = kWidth;
    header.height = kHeight;
    header.frames = kPages;
    header.speed = 40;
    std::vector<Bytes> records;
    for (uint32_t k = 0; k < kPages; ++k) {
        if (copies) {
            records.push_back(flictest::Frame(
                {flictest::Chunk(26, flicbench::Noise(size_t{kWidth} * kHeight * pixelBytes, k))}));
            continue;
        }
        ByteBuilder b;
        if (k == 0) {
            for (uint32_t y = 0; y < kHeight; ++y) {
                b.u8(kWidth / 16);
                for (uint32_t x = 0; x < kWidth; x += 16)
                    b.u8(16).bytes(Pixel(x * 977 + y, pixelBytes));
            }
            records.push_back(flictest::Frame({flictest::Chunk(25, b.data())}));
            continue;
        }
        const uint32_t left = (k * 8) % (kWidth - 64);
        const uint32_t top = (k * 5) % (kHeight - 64);
        b.u16(64).u16(0x10000 - top);
        for (uint32_t y = 0; y < 64; ++y) {
            b.u16(2);
            b.u8(left).u8(0xFF).bytes(Pixel(k * 31, pixelBytes));  // one pixel's run
            b.u8(0).u8(63);
            for (uint32_t x = 0; x < 63; ++x) b.bytes(Pixel(x + y + k, pixelBytes));
        }
        records.push_back(flictest::Frame({flictest::Chunk(27, b.data())}));
    }
    return flictest::FlicFile(header, records);
}

void BM_DeepPlayThrough(benchmark::State& state, uint16_t depth, bool copies) {
    static flictest::TempDir dir;
    const std::string path =
        dir.path("deep" + std::to_string(depth) + (copies ? "copy" : "delta") + ".flc");
    flictest::WriteFileBytes(path, DeepFile(depth, copies));
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        FlicHeader header{};
        DeepDecoder decoder;
        if (ReadFileHeader(file.get(), &header) != RESULT_SUCCESS ||
            decoder.Begin(header, file.get()) != RESULT_SUCCESS) {
            state.SkipWithError("the file does not open");
            return;
        }
        for (uint32_t page = 1; page <= kPages; ++page) {
            if (decoder.DecodeToPage(page) != RESULT_SUCCESS) {
                state.SkipWithError("a page does not decode");
                return;
            }
            for (uint32_t y = 0; y < kHeight; ++y) {
                decoder.canvas().RowToRgb(y, rgb.data() + size_t{y} * kWidth * 3, 3);
            }
            benchmark::DoNotOptimize(rgb.data());
        }
    }
    const double pages = static_cast<double>(state.iterations()) * kPages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["us/page"] =
        benchmark::Counter(pages * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MemcpyRgbPage(benchmark::State& state) {
    std::vector<uint8_t> from(size_t{kWidth} * kHeight * 3, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}

BENCHMARK_CAPTURE(BM_DeepPlayThrough, delta_15, 15, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeepPlayThrough, delta_24, 24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeepPlayThrough, copy_noise_15, 15, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeepPlayThrough, copy_noise_24, 24, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRgbPage);

}  // namespace
