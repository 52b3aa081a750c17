// The line packers on 320-byte rows: noise, long runs, and rows that barely change.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "encode/line_pack.h"

namespace {

constexpr uint32_t kRowBytes = 320;

using Row = std::vector<uint8_t>;

// A xorshift generator: the same seed gives the same row. The seed must not be zero, since zero
// stays zero through all three shifts and would fill the row with zeros.
Row Noise(uint32_t seed) {
    Row row(kRowBytes);
    for (uint8_t& b : row) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = static_cast<uint8_t>(seed);
    }
    return row;
}

Row Runs() {
    Row row(kRowBytes);
    // Eight runs of 40 equal bytes, valued 0 to 7.
    for (uint32_t i = 0; i < kRowBytes; ++i) row[i] = static_cast<uint8_t>(i / 40);
    return row;
}

// Two words changed in a row that is otherwise the previous one.
Row Touched(const Row& previous) {
    Row row = previous;
    // Bytes 50 and 251 lie in words 25 and 125, far apart, and flipping a bit guarantees that each
    // differs from the previous row.
    row[50] ^= 1;
    row[251] ^= 1;
    return row;
}

void ByteRun(benchmark::State& state, const Row& row) {
    std::vector<uint8_t> out(2 * row.size() + 1);
    uint32_t length = 0;
    for (auto _ : state) {
        PackByteRunLine(row.data(), static_cast<uint32_t>(row.size()), out.data(), &length);
        // Marking the output as used keeps the compiler from dropping the packing work.
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRowBytes);
}

void DeltaFlc(benchmark::State& state, const Row& previous, const Row& row) {
    std::vector<uint8_t> scratch(previous.size());
    std::vector<uint8_t> out(10 * row.size());
    uint32_t bytes = 0;
    uint16_t packets = 0;
    for (auto _ : state) {
        // The packer overwrites the previous row with its change map.
        std::memcpy(scratch.data(), previous.data(), previous.size());
        // The copy above is repeated in each iteration because the second would otherwise compare
        // the row with a change map; its cost is therefore part of the measured time.
        PackDeltaFlcLine(scratch.data(), row.data(), static_cast<uint32_t>(row.size()), out.data(),
                         &bytes, &packets);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRowBytes);
}

void BM_PackByteRunLineNoise(benchmark::State& state) {
    ByteRun(state, Noise(7));
}
void BM_PackByteRunLineRuns(benchmark::State& state) {
    ByteRun(state, Runs());
}
void BM_PackDeltaFlcLineNoise(benchmark::State& state) {
    DeltaFlc(state, Noise(7), Noise(8));
}
// The previous row is noise, so this measures runs in a row that changes almost everywhere, not in
// one that stands still.
void BM_PackDeltaFlcLineRuns(benchmark::State& state) {
    DeltaFlc(state, Noise(7), Runs());
}
void BM_PackDeltaFlcLineMostlyUnchanged(benchmark::State& state) {
    const Row previous = Noise(7);
    DeltaFlc(state, previous, Touched(previous));
}

BENCHMARK(BM_PackByteRunLineNoise);
BENCHMARK(BM_PackByteRunLineRuns);
BENCHMARK(BM_PackDeltaFlcLineNoise);
BENCHMARK(BM_PackDeltaFlcLineRuns);
BENCHMARK(BM_PackDeltaFlcLineMostlyUnchanged);

}  // namespace
