// The flic command as whole processes: create streaming N images (its peak memory should not
// grow with N), and GIF writing beside ffmpeg's in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

// Runs the program quietly; the child's peak resident size in KiB, or -1 when it failed.
long RunQuietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

std::string Flic() {
    return std::string(FLIC_BUILD_DIR) + "/flic";
}

// The demonstration frames, made once: 320 x 200 palettised PNGs.
const std::vector<std::string>& Frames() {
    static const std::vector<std::string> frames = [] {
        const std::string dir = std::string(FLIC_BUILD_DIR) + "/bench-frames";
        std::filesystem::remove_all(dir);
        RunQuietly({Flic(), "demo-frames", dir, "--frames", "400"});
        std::vector<std::string> names;
        for (int i = 1; i <= 400; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%04d.png", i);
            names.push_back(dir + name);
        }
        return names;
    }();
    return frames;
}

void BM_ToolCreate(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<std::string> args = {Flic(), "-q", "create",
                                     std::string(FLIC_BUILD_DIR) + "/bench-create.flc"};
    args.insert(args.end(), Frames().begin(), Frames().begin() + static_cast<long>(count));
    long peak = 0;
    for (auto _ : state) {
        peak = RunQuietly(args);
        if (peak < 0) state.SkipWithError("flic create failed");
    }
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
    state.counters["images"] = benchmark::Counter(static_cast<double>(count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ToolCreate)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 384 pages of pillow_a.fli as a GIF: flic, and ffmpeg as the reference.
void BM_ToolGif(benchmark::State& state) {
    const std::string source = flictest::SamplePath("pillow_a.fli");
    const std::string out = std::string(FLIC_BUILD_DIR) + "/bench.gif";
    const std::string optimised = std::string(FLIC_BUILD_DIR) + "/bench-O3.gif";
    // 0: flic; 1: ffmpeg from the FLIC file; 2: gifsicle -O3 of flic's GIF, the optimiser whose
    // sizes flic's frames are held to.
    const int64_t writer = state.range(0);
    std::vector<std::string> args = {Flic(), "-q", "gif", source, out};
    if (writer == 1) args = {"ffmpeg", "-v", "error", "-y", "-i", source, out};
    if (writer == 2) {
        if (RunQuietly(args) < 0) state.SkipWithError("flic gif failed");
        args = {"gifsicle", "-O3", out, "-o", optimised};
    }
    for (auto _ : state) {
        if (RunQuietly(args) < 0)
            state.SkipWithError("the GIF writer failed (are ffmpeg and gifsicle installed?)");
    }
    std::error_code ec;
    state.counters["gif_bytes"] =
        static_cast<double>(std::filesystem::file_size(writer == 2 ? optimised : out, ec));
    state.SetLabel(writer == 0 ? "flic" : writer == 1 ? "ffmpeg" : "gifsicle -O3");
}
BENCHMARK(BM_ToolGif)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// flic webp of the same file, lossless: every page exact.
void BM_ToolWebp(benchmark::State& state) {
    const std::string source = flictest::SamplePath("pillow_a.fli");
    const std::string out = std::string(FLIC_BUILD_DIR) + "/bench.webp";
    const std::vector<std::string> args = {Flic(), "-q", "webp", source, out};
    for (auto _ : state) {
        if (RunQuietly(args) < 0) state.SkipWithError("flic webp failed");
    }
    std::error_code ec;
    state.counters["webp_bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
}
BENCHMARK(BM_ToolWebp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
