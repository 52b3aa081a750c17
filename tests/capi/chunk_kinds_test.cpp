// The chunk kinds of a file, as flic info lists them: the real samples, a file cut short, and
// the refusals.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

using Kinds = std::vector<std::pair<std::string, uint32_t>>;

Kinds KindsOf(flic_reader* reader) {
    size_t count = 0;
    EXPECT_EQ(flic_chunk_kinds(reader, nullptr, 0, &count), FLIC_OK);
    std::vector<flic_chunk_kind> kinds(count + 1);
    size_t again = 0;
    EXPECT_EQ(flic_chunk_kinds(reader, kinds.data(), kinds.size(), &again), FLIC_OK);
    EXPECT_EQ(again, count);
    Kinds named;
    for (size_t k = 0; k < count; ++k) {
        const char* name = flic_chunk_name(kinds[k].type);
        named.emplace_back(name != nullptr ? name : std::to_string(kinds[k].type), kinds[k].count);
    }
    return named;
}

TEST(CapiChunkKinds, SamplesInTheOrderMet) {
    const struct {
        const char* file;
        Kinds kinds;
    } cases[] = {
        {"leather_example.flc", {{"COLOR_256", 1}, {"BYTE_RUN", 1}}},
        {"maxr_saveload.flc",
         {{"PSTAMP", 1}, {"COLOR_256", 1}, {"BYTE_RUN", 1}, {"DELTA_FLC", 30}}},
        // Three of its pages repeat the page before: frames of no chunks.
        {"pillow_2422.flc", {{"PSTAMP", 1}, {"COLOR_256", 1}, {"BYTE_RUN", 1}, {"DELTA_FLC", 24}}},
        {"pillow_a.fli", {{"COLOR_64", 3}, {"BYTE_RUN", 1}, {"DELTA_FLI", 173}}},
        {"animpro_ANN2.FLI", {{"COLOR_64", 1}, {"BYTE_RUN", 1}, {"DELTA_FLI", 19}}},
        // No closing frame, cut inside the last record's padding.
        {"pillow_hopper.fli", {{"COLOR_256", 1}, {"BYTE_RUN", 1}}},
        // Damaged payloads are still chunks of their kind.
        {"bad/maxr_tank_2008.flc", {{"COLOR_256", 1}, {"BYTE_RUN", 1}, {"DELTA_FLI", 29}}},
        // The first record runs past the end of the file: its chunks before the one the reader
        // refuses count.
        {"bad/pillow_crash-5762152299364352.fli", {{"COLOR_256", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        flic_reader* reader = nullptr;
        ASSERT_EQ(flic_open_file(SamplePath(c.file).c_str(), &reader), FLIC_OK);
        EXPECT_EQ(KindsOf(reader), c.kinds);
        flic_close(reader);
    }
}

TEST(CapiChunkKinds, FileCutShortCountsUpToTheCut) {
    Bytes bytes = ReadFileBytes(SamplePath("maxr_saveload.flc"));
    bytes.resize(bytes.size() / 2);
    flic_reader* reader = nullptr;
    ASSERT_EQ(flic_open_memory(bytes.data(), bytes.size(), &reader), FLIC_OK);
    const Kinds kinds = KindsOf(reader);
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[3].first, "DELTA_FLC");
    EXPECT_GT(kinds[3].second, 0u);
    EXPECT_LT(kinds[3].second, 30u);
    flic_close(reader);
}

TEST(CapiChunkKinds, RefusalsAndNames) {
    flic_reader* reader = nullptr;
    ASSERT_EQ(flic_open_file(SamplePath("pillow_a.fli").c_str(), &reader), FLIC_OK);
    flic_chunk_kind kind{};
    size_t count = 0;
    EXPECT_EQ(flic_chunk_kinds(nullptr, &kind, 1, &count), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_chunk_kinds(reader, &kind, 1, nullptr), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_chunk_kinds(reader, nullptr, 1, &count), FLIC_ERROR_NULL_ARGUMENT);
    // Room for one of three: the first goes in, the count is all of them.
    EXPECT_EQ(flic_chunk_kinds(reader, &kind, 1, &count), FLIC_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(flic_chunk_name(kind.type), "COLOR_64");
    flic_close(reader);

    EXPECT_STREQ(flic_chunk_name(7), "DELTA_FLC");
    EXPECT_STREQ(flic_chunk_name(18), "PSTAMP");
    EXPECT_EQ(flic_chunk_name(3), nullptr);
    EXPECT_EQ(flic_chunk_name(0x10000u + 7), nullptr);
}

}  // namespace
}  // namespace flictest
