// Handles on one file from several threads at once: every page as expected, whether each thread
// opens the file by name (the kernel then shares one open file, its read window and its first
// bytes among the handles) or over the same bytes in memory.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint32_t kThreads = 4;
constexpr uint32_t kRounds = 3;

// Each thread walks the pages in an order of its own (forward from its own start, then
// backward), so that the handles pull the shared window to different places all the time.
std::string ReadEveryPage(flic_reader* r, const std::vector<ExpectedSamplePage>& pages,
                          uint32_t thread) {
    flic_info info{};
    if (flic_get_info(r, &info) != FLIC_OK) return "info";
    const uint32_t count = static_cast<uint32_t>(pages.size());
    Bytes pixels(size_t{info.width} * info.height), palette(FLIC_PALETTE_BYTES);
    for (uint32_t round = 0; round < kRounds; ++round) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t step = (thread + round) % 2 == 0 ? k : count - 1 - k;
            const uint32_t n = (step + thread * count / kThreads) % count;
            const flic_result read =
                flic_read_page(r, n, pixels.data(), info.width, pixels.size(), palette.data());
            if (read != FLIC_OK)
                return "page " + std::to_string(n) + ": result " + std::to_string(read);
            if (MD5Hex(pixels) != pages[n].pictureMd5 || MD5Hex(palette) != pages[n].paletteMd5) {
                return "page " + std::to_string(n) + ": another picture";
            }
        }
    }
    return "";
}

enum class Source { kByName, kFromMemory };

class HandlesOnOneFile : public testing::TestWithParam<Source> {};

TEST_P(HandlesOnOneFile, EveryThreadReadsEveryPageRight) {
    const auto& expected = ExpectedSamplePages();
    for (const char* file : {"maxr_saveload.flc", "pillow_a.fli"}) {
        SCOPED_TRACE(file);
        const auto found = expected.find(file);
        ASSERT_NE(found, expected.end());
        const std::string path = SamplePath(file);
        const Bytes bytes = ReadFileBytes(path);
        std::vector<std::string> failures(kThreads);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                flic_reader* r = nullptr;
                const flic_result opened = GetParam() == Source::kByName
                                               ? flic_open_file(path.c_str(), &r)
                                               : flic_open_memory(bytes.data(), bytes.size(), &r);
                if (opened != FLIC_OK) {
                    failures[t] = "open";
                    return;
                }
                failures[t] = ReadEveryPage(r, found->second, t);
                size_t count = 0;
                if (failures[t].empty() && flic_check(r, nullptr, 0, &count, nullptr) != FLIC_OK) {
                    failures[t] = "check";
                }
                flic_close(r);
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, HandlesOnOneFile,
                         testing::Values(Source::kByName, Source::kFromMemory),
                         [](const testing::TestParamInfo<Source>& info) {
                             return info.param == Source::kByName ? "ByName" : "FromMemory";
                         });

}  // namespace
}  // namespace flictest
