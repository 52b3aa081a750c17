// Building animations page by page and editing long ones: appends, inserts, replacements and
// deletions near the front, each against the cost of reading the same file once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "container/content_hash.h"
#include "container/owners.h"
#include "edit/last_written.h"
#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::Picture;
using flictest::SaveHost;

constexpr uint32_t kCycle = 32;   // distinct pages a scene cycles through
constexpr uint16_t kSquare = 48;  // side of the square that moves from page to page

// A page of a scene in one palette: bands of colour with a little noise, and a square that
// moves a step each page, so that neighbouring pages differ in two small squares.
Picture ScenePage(uint16_t width, uint16_t height, uint32_t index) {
    Picture p = flictest::SeededPicture(width, height, 1, 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t& v = p.pixels[size_t{y} * width + x];
            v = static_cast<uint8_t>(16 + y / 24 + (v == 0 && x % 7 == 0 ? 100 : 0));
        }
    }
    const uint32_t left = (index * 13) % (width - kSquare);
    const uint32_t top = (index * 7) % (height - kSquare);
    for (uint32_t y = top; y < top + kSquare; ++y) {
        for (uint32_t x = left; x < left + kSquare; ++x) {
            p.pixels[size_t{y} * width + x] = static_cast<uint8_t>(200 + index % 50);
        }
    }
    return p;
}

// The hosts of one scene's pages, made once: each holds its page as a kernel bitmap.
class Scene {
  public:
    Scene(uint16_t width, uint16_t height) {
        for (uint32_t i = 0; i < kCycle; ++i) {
            hosts_.push_back(std::make_unique<SaveHost>(ScenePage(width, height, i)));
        }
    }
    SaveHost& page(uint32_t index) { return *hosts_[index % kCycle]; }

  private:
    std::vector<std::unique_ptr<SaveHost>> hosts_;
};

Scene& SceneOf(uint16_t width) {
    static Scene vga(640, 480);
    static Scene hd(1280, 720);
    return width == 640 ? vga : hd;
}

flictest::TempDir& Dir() {
    static flictest::TempDir dir;
    return dir;
}

// A new file of `pages` pages, the first saved as a new file and each other appended.
bool BuildFile(Scene& scene, const std::string& path, uint32_t pages) {
    std::remove(path.c_str());
    for (uint32_t k = 0; k < pages; ++k) {
        if (scene.page(k).Save(path, 1, 0, k == 0 ? 0 : SAVE_FLAG_APPEND) != RESULT_SUCCESS) {
            return false;
        }
    }
    return true;
}

void BM_BuildByAppends(benchmark::State& state, bool keep) {
    const uint32_t pages = static_cast<uint32_t>(state.range(0));
    SetKeepLastWritten(keep);
    Scene& scene = SceneOf(640);
    const std::string path = Dir().path("build.flc");
    for (auto _ : state) {
        if (!BuildFile(scene, path, pages)) state.SkipWithError("a save failed");
    }
    SetKeepLastWritten(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pages);
}

// The edited files: 640 x 480 of 100, 400 and 1600 pages, and 1280 x 720 of 300 pages.
struct Fixture {
    uint16_t width;
    uint16_t height;
    uint32_t pages;
    std::string path;
    Bytes bytes;
};

Fixture& FixtureOf(int64_t id) {
    static Fixture fixtures[] = {{640, 480, 100, "", {}},
                                 {640, 480, 400, "", {}},
                                 {640, 480, 1600, "", {}},
                                 {1280, 720, 300, "", {}}};
    Fixture& f = fixtures[id];
    if (f.bytes.empty()) {
        f.path = Dir().path("fixture" + std::to_string(id) + ".flc");
        const std::string made = f.path + ".made";
        if (BuildFile(SceneOf(f.width), made, f.pages)) {
            f.bytes = flictest::ReadFileBytes(made);
        }
        std::remove(made.c_str());
    }
    return f;
}

std::string FixtureLabel(const Fixture& f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height) + ", " +
           std::to_string(f.pages) + " pages, " + std::to_string(f.bytes.size() >> 10) + " KiB";
}

// The floor for any edit: every byte of the file read once through the kernel.
void BM_ReadOnce(benchmark::State& state) {
    Fixture& f = FixtureOf(state.range(0));
    flictest::WriteFileBytes(f.path, f.bytes);
    constexpr uint32_t kBlock = 256 * 1024;
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        OpenFile file(KernelOpen(f.path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        uint64_t total = 0;
        int32_t got = 0;
        while ((got = KernelRead(file.get(), block.data(), kBlock)) > 0) total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.SetLabel(FixtureLabel(f));
}

// The check an append makes before it trusts what it kept: one hashing pass over the file.
void BM_HashOnce(benchmark::State& state) {
    Fixture& f = FixtureOf(state.range(0));
    flictest::WriteFileBytes(f.path, f.bytes);
    for (auto _ : state) {
        OpenFile file(KernelOpen(f.path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        ContentHash hash;
        HashFileBytes(file.get(), 0, static_cast<uint32_t>(f.bytes.size()), &hash);
        benchmark::DoNotOptimize(hash.Value());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.SetLabel(FixtureLabel(f));
}

// Appends one after another to the fixture, which the first, untimed append makes the file
// written last. Ten appends grow the file by under a tenth.
void BM_Append(benchmark::State& state, bool keep) {
    Fixture& f = FixtureOf(state.range(0));
    SetKeepLastWritten(keep);
    flictest::WriteFileBytes(f.path, f.bytes);
    Scene& scene = SceneOf(f.width);
    uint32_t k = f.pages;
    if (scene.page(k++).Save(f.path, 1, 0, SAVE_FLAG_APPEND) != RESULT_SUCCESS) {
        state.SkipWithError("the first append failed");
    }
    for (auto _ : state) {
        if (scene.page(k++).Save(f.path, 1, 0, SAVE_FLAG_APPEND) != RESULT_SUCCESS) {
            state.SkipWithError("an append failed");
        }
    }
    SetKeepLastWritten(true);
    state.SetLabel(FixtureLabel(f));
}

enum class Edit { kInsert, kReplace, kDelete };

// One edit at `page` of a fresh copy of the fixture.
void EditAtPage(benchmark::State& state, Edit edit, int32_t page) {
    Fixture& f = FixtureOf(state.range(0));
    Scene& scene = SceneOf(f.width);
    for (auto _ : state) {
        state.PauseTiming();
        flictest::WriteFileBytes(f.path, f.bytes);
        state.ResumeTiming();
        int32_t r = RESULT_SUCCESS;
        if (edit == Edit::kInsert) r = scene.page(7).Save(f.path, page, SAVE_FLAGS_INSERT);
        if (edit == Edit::kReplace) r = scene.page(7).Save(f.path, page, SAVE_FLAGS_REPLACE);
        if (edit == Edit::kDelete) {
            DeletePageRequest request{};
            request.fileName = f.path.c_str();
            request.pageNumber = page;
            r = fltDeletePage(&request);
        }
        if (r != RESULT_SUCCESS) state.SkipWithError("the edit failed");
    }
    state.SetLabel(FixtureLabel(f));
}

void BM_EditAtPageTwo(benchmark::State& state, Edit edit) {
    EditAtPage(state, edit, 2);
}

// Page 1 also renews the closing frame, which decodes the whole animation.
void BM_EditAtPageOne(benchmark::State& state, Edit edit) {
    EditAtPage(state, edit, 1);
}

void FixtureArgs(benchmark::internal::Benchmark* b) {
    for (int id = 0; id < 4; ++id) b->Arg(id);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BuildByAppends, kept, true)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_BuildByAppends, replayed, false)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReadOnce)->Apply(FixtureArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashOnce)->Apply(FixtureArgs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Append, kept, true)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Append, replayed, false)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_EditAtPageTwo, insert, Edit::kInsert)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_EditAtPageTwo, replace, Edit::kReplace)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_EditAtPageTwo, delete, Edit::kDelete)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_EditAtPageOne, insert, Edit::kInsert)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_EditAtPageOne, replace, Edit::kReplace)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_EditAtPageOne, delete, Edit::kDelete)
    ->Apply(FixtureArgs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
