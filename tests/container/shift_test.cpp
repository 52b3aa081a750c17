// Moving the tail of a file up to open a gap and down to close one.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/container_fixtures.h"
#include "tests/support/tail_shift.h"

namespace flictest {
namespace {

// What the file must hold after the tail from `from` moved to `to`. Bytes of an opened gap that
// lie beyond the old end have no defined content; `known` says which bytes are defined.
struct Expectation {
    Bytes bytes;
    std::vector<bool> known;
};

Expectation Shifted(const Bytes& old, uint32_t from, uint32_t to) {
    const size_t length = old.size();
    Expectation e;
    if (from > length || from == to) {
        e.bytes = old;
        e.known.assign(old.size(), true);
        return e;
    }
    const size_t newLength = to + (length - from);
    e.bytes.assign(newLength, 0);
    e.known.assign(newLength, true);
    for (size_t k = 0; k < to; ++k) {
        if (k < length) {
            e.bytes[k] = old[k];  // a gap keeps the old bytes where there were some
        } else {
            e.known[k] = false;
        }
    }
    for (size_t k = from; k < length; ++k) e.bytes[to + k - from] = old[k];
    return e;
}

void ExpectFileHolds(const Bytes& now, const Expectation& e) {
    ASSERT_EQ(now.size(), e.bytes.size());
    size_t wrong = 0;
    size_t first = 0;
    for (size_t k = 0; k < now.size(); ++k) {
        if (e.known[k] && now[k] != e.bytes[k]) {
            if (wrong++ == 0) first = k;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first wrong byte at " << first;
}

TEST(ShiftFileTail, OpensAndClosesGaps) {
    struct Case {
        const char* what;
        uint32_t length, from, to;
    } cases[] = {
        {"gap of 10 behind the header", 1000, 128, 138},
        {"close 500 down to 128", 1000, 500, 128},
        {"nothing behind: just cut", 1000, 1000, 600},
        {"tail of exactly one block", 128 + 1024, 128, 100},
        {"tail of exactly one block, opened", 128 + 1024, 128, 140},
        {"tail one byte over a block", 128 + 1025, 128, 129},
        {"tail one byte over a block, closed", 128 + 1025, 128, 3},
        {"tail one byte short of a block, opened", 128 + 1023, 128, 131},
        {"tail one byte short of a block, closed", 128 + 1023, 128, 5},
        {"tail of one byte, opened", 129, 128, 2000},
        {"tail of one byte, closed", 129, 128, 0},
        {"large gap over several blocks", 5000, 128, 128 + 3000},
        {"large tail moved down over several blocks", 10000, 3000, 128},
        {"blocks overlapping the gap", 9000, 1000, 1300},
        {"closing by a few bytes", 9000, 1300, 1297},
        {"gap at the end of the file", 1000, 1000, 1010},
        {"gap wider than a block at the end", 1000, 1000, 3500},
        {"nowhere to go", 1000, 400, 400},
        {"from beyond the end, down", 1000, 1200, 128},
        {"from beyond the end, up", 1000, 1200, 1300},
        {"gap in an empty file", 0, 0, 10},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("shift.bin");
        const Bytes old = PatternBytes(c.length);
        {
            OpenFile file(OpenFixture(path, old));
            ASSERT_TRUE(file.ok());
            EXPECT_EQ(ShiftFileTail(file.get(), c.from, c.to), RESULT_SUCCESS);
        }
        ExpectFileHolds(ReadFileBytes(path), Shifted(old, c.from, c.to));
    }
}

// Every transfer of a move failing in turn: the failure comes back and the file is as it was,
// apart from the bytes of a closed gap, which the caller gave up. Tails of several blocks, gaps
// narrower than a block (each block's write covers part of its own source) and wider ones.
TEST(ShiftFileTail, FailedTransferIsReportedAndMovedBack) {
    struct Case {
        const char* what;
        uint32_t length, from, to;
    } cases[] = {
        {"open a narrow gap", 6 << 20, 3000, 3100},
        {"open a wide gap", 6 << 20, 3000, (5 << 20) + 7},
        {"close a narrow gap", 6 << 20, 3100, 3000},
        {"close a wide gap", 6 << 20, (5 << 20) + 7, 3000},
        {"small tail", 5000, 1000, 1200},
    };
    const struct {
        KernelService service;
        Result expected;
    } failures[] = {{KERNEL_SERVICE_READ, RESULT_READ_FAILED},
                    {KERNEL_SERVICE_WRITE, RESULT_WRITE_FAILED},
                    {KERNEL_SERVICE_SEEK, RESULT_SEEK_FAILED}};
    TempDir dir;
    const std::string path = dir.path("fail.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes old = PatternBytes(c.length);
        const uint32_t keptTo = std::min(c.from, c.to);  // bytes below stay in every case
        const uint32_t keptFrom = std::max(c.from, c.to);
        for (const auto& f : failures) {
            int32_t calls = 0;
            {
                OpenFile file(OpenFixture(path, old));
                KernelTestResetFailures();
                ASSERT_EQ(ShiftFileTail(file.get(), c.from, c.to), RESULT_SUCCESS);
                calls = KernelTestCallCount(f.service);
            }
            for (int32_t n = 1; n <= calls; ++n) {
                SCOPED_TRACE(testing::Message() << "service " << f.service << " call " << n);
                Result r = RESULT_SUCCESS;
                {
                    OpenFile file(OpenFixture(path, old));
                    KernelTestResetFailures();
                    KernelTestFailNthCall(f.service, n);
                    r = ShiftFileTail(file.get(), c.from, c.to);
                    KernelTestResetFailures();
                }
                const Bytes now = ReadFileBytes(path);
                if (r == RESULT_SUCCESS) {
                    ExpectFileHolds(now, Shifted(old, c.from, c.to));
                    continue;
                }
                // A failing cut of the moved tail is a failed write as well.
                EXPECT_EQ(r, f.expected);
                ASSERT_EQ(now.size(), old.size());
                EXPECT_TRUE(std::equal(now.begin(), now.begin() + keptTo, old.begin()));
                EXPECT_TRUE(std::equal(now.begin() + keptFrom, now.end(), old.begin() + keptFrom));
            }
        }
    }
}

// Memory for a large block refused: the move goes on in smaller ones.
TEST(ShiftFileTail, MovesInSmallBlocksWithoutMemory) {
    TempDir dir;
    const std::string path = dir.path("small.bin");
    const Bytes old = PatternBytes(300000);
    for (uint32_t to : {5000u, 250u}) {
        {
            OpenFile file(OpenFixture(path, old));
            KernelTestResetFailures();
            KernelTestFailNthCall(KERNEL_SERVICE_ALLOC, 1);
            EXPECT_EQ(ShiftFileTail(file.get(), 1000, to), RESULT_SUCCESS);
            KernelTestResetFailures();
        }
        ExpectFileHolds(ReadFileBytes(path), Shifted(old, 1000, to));
    }
}

}  // namespace
}  // namespace flictest
