// The whole-animation writer on 320 x 200 pages through a memory sink: pages that change in a
// moving square (the common case), pages of noise (every packing tried, BYTE_RUN or FLI_COPY
// kept), and unchanged pages; against memcpy of the page as the reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "encode/animation_writer.h"

namespace {

constexpr uint16_t kWidth = 320;
constexpr uint16_t kHeight = 200;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

using Page = std::vector<uint8_t>;

Page Noise(uint32_t seed) {
    Page page(kPixels);
    for (uint8_t& b : page) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = static_cast<uint8_t>(seed);
    }
    return page;
}

// A background of bands with a 32 x 32 square at a place that moves with `frame`.
Page Square(uint32_t frame) {
    Page page(kPixels);
    for (size_t i = 0; i < kPixels; ++i) page[i] = static_cast<uint8_t>((i % kWidth) / 20);
    const uint32_t left = (frame * 7) % (kWidth - 32);
    const uint32_t top = (frame * 3) % (kHeight - 32);
    for (uint32_t y = top; y < top + 32; ++y) std::memset(&page[y * kWidth + left], 200, 32);
    return page;
}

// Bytes the sink is given, kept in memory; the file is overwritten again for every run.
struct MemorySink {
    std::vector<uint8_t> bytes;
    static Result Write(void* context, uint32_t offset, const uint8_t* data, uint32_t count) {
        auto& out = static_cast<MemorySink*>(context)->bytes;
        if (out.size() < offset + count) out.resize(offset + count);
        std::memcpy(out.data() + offset, data, count);
        return RESULT_SUCCESS;
    }
};

void Write(benchmark::State& state, const std::vector<Page>& pages, uint16_t width) {
    const std::vector<uint8_t> palette(768, 7);
    MemorySink memory;
    memory.bytes.reserve(64u << 20);
    uint64_t written = 0;
    for (auto _ : state) {
        memory.bytes.clear();
        AnimationSink sink;
        sink.context = &memory;
        sink.write = MemorySink::Write;
        AnimationOptions options;
        options.width = width;
        options.height = kHeight;
        AnimationWriter writer;
        if (writer.Open(sink, options) != RESULT_SUCCESS) state.SkipWithError("open");
        for (const Page& page : pages) {
            if (writer.AddPage(page.data(), kWidth, palette.data()) != RESULT_SUCCESS) {
                state.SkipWithError("page");
            }
        }
        if (writer.Finish() != RESULT_SUCCESS) state.SkipWithError("finish");
        written = memory.bytes.size();
    }
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(pages.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(written);
}

void BM_WriteMovingSquare(benchmark::State& state) {
    std::vector<Page> pages;
    for (uint32_t i = 0; i < 50; ++i) pages.push_back(Square(i));
    Write(state, pages, kWidth);
}

// /0: width 320 (FLI_COPY allowed), /1: width 318 (BYTE_RUN only), rows 320 bytes apart.
void BM_WriteNoise(benchmark::State& state) {
    std::vector<Page> pages;
    for (uint32_t i = 0; i < 50; ++i) pages.push_back(Noise(i + 1));
    Write(state, pages, state.range(0) == 0 ? kWidth : kWidth - 2);
}

void BM_WriteUnchanged(benchmark::State& state) {
    Write(state, std::vector<Page>(50, Square(0)), kWidth);
}

void BM_MemcpyPages(benchmark::State& state) {
    const Page page = Square(0);
    Page copy(kPixels);
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            std::memcpy(copy.data(), page.data(), kPixels);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.counters["pages/s"] = benchmark::Counter(50.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WriteMovingSquare);
BENCHMARK(BM_WriteNoise)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteUnchanged);
BENCHMARK(BM_MemcpyPages);

}  // namespace
