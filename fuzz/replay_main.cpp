// Runs a fuzz target over files and directories of inputs, without the fuzzing engine, so that
// the regression corpus replays in every test run. Every input runs, also after one fails a
// check; the exit status is 1 when any failed (or there were none), and the rate is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int inputs = 0;
int failed = 0;

void Replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++inputs;
    try {
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    } catch (const flicfuzz::CheckFailed&) {
        ++failed;
        std::fprintf(stderr, "  in %s\n", path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.is_regular_file()) Replay(entry.path());
            }
        } else if (std::filesystem::exists(root)) {
            Replay(root);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("replayed %d inputs in %.3f s (%.0f a second), %d failed a check\n", inputs,
                seconds, seconds > 0 ? inputs / seconds : 0.0, failed);
    return inputs > 0 && failed == 0 ? 0 : 1;
}
