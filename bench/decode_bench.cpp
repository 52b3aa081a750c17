// Whole-animation decoding through the exports, the way a host steps through pages, on the real
// samples and on generated animations of every size the module is asked to keep up with. The
// reference is a memcpy of one page: a host copies every page it is given at least once, so a
// page delivered at a small multiple of it costs little more than the copy itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/animations.h"
#include "container/content_hash.h"
#include "host/exports.h"
#include "host/result.h"
#include "tests/support/stamps_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using flicbench::Animation;
using flicbench::Kind;
using flicbench::MakeAnimation;
using flicbench::Noise;
using flictest::ByteBuilder;
using flictest::Bytes;

int32_t DropRow(uint32_t, BitmapRecord*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

// One holder from fltInfo on `path`, released when it goes.
class Player {
  public:
    explicit Player(const std::string& path) : path_(path) {
        ok_ = flictest::InfoOnFile(path_, &info_, &box_.holder, 1) == RESULT_SUCCESS;
        request_.fileName = path_.c_str();
        request_.bitmap = &bitmap_;
        request_.rowCallback = DropRow;
        request_.holder = &box_.holder;
    }
    ~Player() {
        if (box_.state() != nullptr) fltFreeData(box_.state(), 0);
    }
    bool ok() const { return ok_; }
    int32_t pages() const { return info_.totalPages; }
    Result Load(int32_t page) {
        request_.pageNumber = page;
        return fltLoad(&request_);
    }

  private:
    std::string path_;
    flictest::HolderBox box_;
    FileInfoRecord info_{};
    BitmapRecord bitmap_{};
    LoadRequest request_{};
    bool ok_ = false;
};

// Loads every page in order with one holder; returns the pages delivered. A page that fails
// does not stop the walk when `throughFailures` is set.
int32_t PlayThrough(const std::string& path, bool throughFailures = false) {
    Player player(path);
    if (!player.ok()) return 0;
    int32_t pages = 0;
    for (int32_t page = 1; page <= player.pages(); ++page) {
        const Result r = player.Load(page);
        if (r != RESULT_SUCCESS && !throughFailures) break;
        pages += r == RESULT_SUCCESS ? 1 : 0;
    }
    return pages;
}

// Each animation is made once and kept for the whole run.
const std::string& AnimationPath(const Animation& a) {
    static flictest::TempDir dir;
    static std::map<std::string, std::string> made;
    const std::string name =
        std::to_string(a.width) + "x" + std::to_string(a.height) + "-" + std::to_string(a.pages) +
        "-" + std::to_string(static_cast<int>(a.kind)) + "-" + std::to_string(a.keyEvery) + ".flc";
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    const std::string path = dir.path(name);
    flictest::WriteFileBytes(path, MakeAnimation(a));
    return made.emplace(name, path).first->second;
}

void SetPageCounters(benchmark::State& state, int64_t pages, const Animation& a) {
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["us/page"] =
        benchmark::Counter(static_cast<double>(pages) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes/page"] = static_cast<double>(a.width) * a.height;
}

// Benchmarks ----------------------------------------------------------------------------------

void BM_PlayThrough(benchmark::State& state, const char* sample) {
    const std::string path = flictest::SamplePath(sample);
    int64_t pages = 0;
    for (auto _ : state) pages += PlayThrough(path);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// The reference: one page copied by memcpy.
void BM_MemcpyPage(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1);
    // Both halves of one block, the second a cache line off a page boundary, so that the
    // copy does not meet the aliasing of two blocks that start at the same page offset.
    std::vector<uint8_t> block(2 * bytes + 8192, 1);
    uint8_t* from = block.data();
    uint8_t* to = block.data() + ((bytes + 4095) & ~size_t{4095}) + 4096 + 64;
    for (auto _ : state) {
        std::memcpy(to, from, bytes);
        benchmark::ClobberMemory();
    }
    state.counters["us/page"] = benchmark::Counter(
        1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the unchanged-file check pays for a record as large as the page: one hash of its bytes
// from memory, set against BM_MemcpyPage of the same size.
void BM_HashPage(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1);
    const Bytes page = Noise(bytes, 1);
    for (auto _ : state) {
        ContentHash hash;
        hash.Add(page.data(), static_cast<uint32_t>(page.size()));
        benchmark::DoNotOptimize(hash.Value());
    }
    state.counters["us/page"] = benchmark::Counter(
        1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlayGenerated(benchmark::State& state, Animation a) {
    if (state.range(0) != 0) a.pages = static_cast<uint16_t>(state.range(0));
    const std::string& path = AnimationPath(a);
    int64_t pages = 0;
    for (auto _ : state) pages += PlayThrough(path);
    SetPageCounters(state, pages, a);
}

// Page k from a fresh state: with a complete picture every 100 frames the cost is that of the
// frames since the last one; with only frame 0 complete, that of every frame before k.
void BM_ColdLoad(benchmark::State& state, Animation a) {
    const std::string& path = AnimationPath(a);
    const int32_t page = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        Player player(path);
        if (player.Load(page) != RESULT_SUCCESS) state.SkipWithError("page does not load");
    }
}

// 200 frames of about 50 KB whose DELTA_FLC chunks claim 65535 lines and hold empty lines: each
// chunk runs out of its payload, and no decoder reads on into the frames behind it. Compared
// with a normal file of the same size, every page loaded whether or not it decodes.
Bytes RunawayFile(bool runaway) {
    flictest::HeaderFields header;
    header.width = 320;
    header.height = 200;
    header.frames = 200;
    std::vector<Bytes> records;
    for (uint32_t k = 0; k < 200; ++k) {
        ByteBuilder b;
        if (runaway) {
            b.u16(0xFFFF).fill(50000, 0);  // 25000 empty lines of the 65535 claimed
            records.push_back(flictest::Frame({flictest::Chunk(CHUNK_DELTA_FLC, b.data())}));
        } else {
            records.push_back(flictest::Frame({flictest::ByteRunChunk(Noise(320 * 150, k), 320)}));
        }
    }
    return flictest::FlicFile(header, records);
}

void BM_RunawayFile(benchmark::State& state) {
    static flictest::TempDir dir;
    const bool runaway = state.range(0) != 0;
    const std::string path = dir.path(runaway ? "runaway.flc" : "normal.flc");
    const Bytes file = RunawayFile(runaway);
    flictest::WriteFileBytes(path, file);
    for (auto _ : state) benchmark::DoNotOptimize(PlayThrough(path, true));
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}

const Animation k320Small{320, 200, 375, Kind::kSmallChange, 0};
const Animation k640Small{640, 480, 375, Kind::kSmallChange, 0};
const Animation k1280Quarter{1280, 720, 100, Kind::kQuarterChange, 0};
const Animation k640ByteRun{640, 480, 60, Kind::kByteRunNoise, 0};
const Animation k640Copy{640, 480, 60, Kind::kCopyNoise, 0};
const Animation k640Keyed{640, 480, 4000, Kind::kSmallChange, 100};
const Animation k640Unkeyed{640, 480, 4000, Kind::kSmallChange, 0};

}  // namespace

BENCHMARK_CAPTURE(BM_PlayThrough, fli_delta_320x200, "pillow_a.fli");
BENCHMARK_CAPTURE(BM_PlayThrough, flc_delta_128x256, "maxr_saveload.flc");
BENCHMARK_CAPTURE(BM_PlayThrough, flc_prefix_stamp, "pillow_2422.flc");
BENCHMARK(BM_MemcpyPage)->Args({320, 200})->Args({640, 480})->Args({1280, 720});
BENCHMARK(BM_HashPage)->Args({320, 200})->Args({640, 480})->Args({1280, 720});
// The page counts of 3000, 400 and 150 are those of the five inputs bench/page_cost.py times as
// whole processes against ffmpeg.
BENCHMARK_CAPTURE(BM_PlayGenerated, small_320x200, k320Small)
    ->Arg(375)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayGenerated, small_640x480, k640Small)
    ->Arg(375)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayGenerated, quarter_1280x720, k1280Quarter)
    ->Arg(0)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayGenerated, byte_run_noise_640x480, k640ByteRun)
    ->Arg(0)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayGenerated, fli_copy_noise_640x480, k640Copy)
    ->Arg(0)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdLoad, keyed_every_100_640x480, k640Keyed)
    ->Arg(100)
    ->Arg(2050)
    ->Arg(3999)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColdLoad, frame_0_only_640x480, k640Unkeyed)
    ->Arg(100)
    ->Arg(2050)
    ->Arg(3999)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunawayFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
