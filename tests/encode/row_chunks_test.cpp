// BYTE_RUN and FLI_COPY payloads fetched row by row from the host.
#include <gtest/gtest.h>

#include "encode/frame_write.h"
#include "tests/support/encode_host.h"

namespace {

using namespace flictest;

// Checks the two writers that fetch a page row by row from the host, one packing each row as
// BYTE_RUN and one copying it unchanged. HostPage plays the host: it hands out these rows and
// records which rows were asked for and which request flags were set at the time. ByteRun and Copy
// run a writer over such a page, and the tests then compare the file's bytes with these rows or
// with kLines, and the page's records with the expected calls.
const PageRows kPage = {{1, 1, 1, 2}, {3, 4, 5, 6}, {7, 7, 8, 8}};

// kPage's rows as BYTE_RUN lines: packet count, then runs (count, byte) and literals (256 - n,
// n bytes).
const std::vector<Bytes> kLines = {
    {0x02, 0x03, 0x01, 0xFF, 0x02},  // a run of three 1s, a literal 2
    {0x01, 0xFC, 3, 4, 5, 6},        // one literal of four
    {0x02, 0x02, 7, 0x02, 8},        // two runs of two
};

Output ByteRun(const std::string& path, HostPage& page, uint32_t* payload) {
    return WriteThrough(path, [&](int32_t file) {
        return WriteByteRunRows(page.request(), page.palette(), page.prepared(), payload, file);
    });
}

Output Copy(const std::string& path, HostPage& page) {
    return WriteThrough(path, [&](int32_t file) {
        return WriteCopyRows(page.request(), page.palette(), page.prepared(), file);
    });
}

TEST(WriteByteRunRows, WritesOnePackedLinePerRowInTheRowOrder) {
    TempDir dir;
    // Only ROW_ORDER_BOTTOM_UP turns the order round; another non-zero value such as 1 still goes
    // from row 0 down. Bottom-up asks for row 2 first, so the file starts with the line of 7s and
    // 8s.
    const struct {
        uint32_t rowOrder;
        std::vector<int32_t> rows;
    } cases[] = {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {ROW_ORDER_BOTTOM_UP, {2, 1, 0}}};
    for (const auto& c : cases) {
        HostPage page(kPage, c.rowOrder);
        // A starting value that must be replaced, not added to: the three lines take 5 + 6 + 5 =
        // 16 bytes.
        uint32_t payload = 12345;
        const Output out = ByteRun(dir.path("b"), page, &payload);
        EXPECT_EQ(out.result, RESULT_SUCCESS);
        EXPECT_EQ(page.rowsAsked, c.rows) << c.rowOrder;
        Bytes expected;
        for (int32_t r : c.rows) {
            const Bytes& line = kLines[static_cast<size_t>(r)];
            expected.insert(expected.end(), line.begin(), line.end());
        }
        EXPECT_EQ(out.bytes, expected) << c.rowOrder;
        EXPECT_EQ(payload, expected.size()) << c.rowOrder;
        EXPECT_TRUE(page.argumentsAsExpected);
    }
}

TEST(WriteCopyRows, WritesEachRowAsItsBytesInTheRowOrder) {
    TempDir dir;
    HostPage top(kPage);
    const Output down = Copy(dir.path("c"), top);
    EXPECT_EQ(down.result, RESULT_SUCCESS);
    EXPECT_EQ(down.bytes, (Bytes{1, 1, 1, 2, 3, 4, 5, 6, 7, 7, 8, 8}));
    EXPECT_TRUE(top.argumentsAsExpected);

    HostPage bottom(kPage, ROW_ORDER_BOTTOM_UP);
    const Output up = Copy(dir.path("c"), bottom);
    EXPECT_EQ(up.result, RESULT_SUCCESS);
    EXPECT_EQ(up.bytes, (Bytes{7, 7, 8, 8, 3, 4, 5, 6, 1, 1, 1, 2}));
}

TEST(RowWriters, SetTheRowsFetchedFlagBeforeTheFirstRowAndKeepTheOthers) {
    TempDir dir;
    for (int writer = 0; writer < 2; ++writer) {
        HostPage page(kPage);
        // A flag set beforehand shows whether the writer adds its own flag or overwrites the whole
        // field.
        page.request()->flags = SAVE_FLAG_APPEND;
        uint32_t payload = 0;
        const Output out =
            writer == 0 ? ByteRun(dir.path("f"), page, &payload) : Copy(dir.path("f"), page);
        EXPECT_EQ(out.result, RESULT_SUCCESS);
        EXPECT_EQ(page.request()->flags, SAVE_FLAG_APPEND | SAVE_FLAG_ROWS_FETCHED);
        ASSERT_EQ(page.flagsSeen.size(), kPage.size());
        for (uint32_t flags : page.flagsSeen) {
            // These are the flags as the host saw them during each row call, so a flag set only
            // after the first row would fail here.
            EXPECT_EQ(flags, SAVE_FLAG_APPEND | SAVE_FLAG_ROWS_FETCHED) << writer;
        }
    }
}

TEST(RowWriters, StopAtTheFirstFailingRowWithItsResult) {
    TempDir dir;
    for (int32_t failing = 0; failing < static_cast<int32_t>(kPage.size()); ++failing) {
        const KernelLiveCounts before = LiveCounts();
        HostPage byteRun(kPage);
        // Calls count from 0: with 0 the first row fails and nothing is written, with 2 the first
        // two rows are already in the file.
        byteRun.failAtCall = failing;
        uint32_t payload = 0;
        const Output packed = ByteRun(dir.path("r"), byteRun, &payload);
        // The host's own code must come back unchanged, not turned into one of the writer's
        // results.
        EXPECT_EQ(packed.result, -3) << failing;
        EXPECT_EQ(byteRun.rowsAsked.size(), static_cast<size_t>(failing + 1));
        Bytes linesBefore;
        for (int32_t r = 0; r < failing; ++r) {
            const Bytes& line = kLines[static_cast<size_t>(r)];
            linesBefore.insert(linesBefore.end(), line.begin(), line.end());
        }
        EXPECT_EQ(packed.bytes, linesBefore) << "the rows before the failure stay written";

        HostPage copy(kPage);
        copy.failAtCall = failing;
        const Output copied = Copy(dir.path("r"), copy);
        EXPECT_EQ(copied.result, -3) << failing;
        // Copied rows have no packet bytes, so a failure at call 2 leaves exactly 8 bytes.
        EXPECT_EQ(copied.bytes.size(), 4u * static_cast<size_t>(failing));
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
    }
}

TEST(RowWriters, PassKernelFailuresUpAndReleaseTheirBuffers) {
    TempDir dir;
    // Made once outside the sweeps, so that only the writing itself meets the failing calls.
    HostPage page(kPage);
    uint32_t payload = 0;
    const auto check = [](KernelService service, int32_t n, int32_t result) {
        EXPECT_EQ(result, CodeForFailure(service, kWriterFailures))
            << "service " << service << " call " << n;
    };
    FailureSweep([&] { return ByteRun(dir.path("k"), page, &payload).result; }, check);
    FailureSweep([&] { return Copy(dir.path("k"), page).result; }, check);
}

TEST(WriteCopyRows, ReadsNoFurtherThanItsBufferWhenThePreparedPictureIsWider) {
    // The host hands out rows of the prepared picture's width; the buffer must take them even
    // when the source bitmap is narrower.
    TempDir dir;
    HostPage page({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}});
    // Narrowed after the page was built, so the prepared picture keeps its width of 8. The 16
    // bytes expected below are two full rows of 8, not two rows of 2.
    page.request()->bitmap->width = 2;
    const Output out = Copy(dir.path("w"), page);
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    EXPECT_EQ(out.bytes.size(), 16u);
}

}  // namespace
