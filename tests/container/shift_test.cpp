// Moving the tail of a file up to open a gap and down to close one.
#include "container/shift.h"

#include <gtest/gtest.h>

#include "tests/support/container_fixtures.h"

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

// Where the file position must stand afterwards: behind the last block written, which is the
// front of the tail when it moved up (or the end of the grown file when there was no tail), and
// the new end when it moved down. -1 where nothing is promised.
int32_t PositionAfter(size_t length, uint32_t from, uint32_t to) {
    if (from > length) return -1;
    if (from == to) return 0;
    const uint32_t tail = static_cast<uint32_t>(length) - from;
    if (to < from) return static_cast<int32_t>(to + tail);
    const uint32_t frontBlock = tail == 0 ? 0 : (tail - 1) % 1024 + 1;
    return static_cast<int32_t>(to + frontBlock);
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
            ShiftFileTail(file.get(), c.from, c.to);
            const int32_t position = PositionAfter(old.size(), c.from, c.to);
            if (position >= 0) {
                EXPECT_EQ(Position(file.get()), position);
            }
        }
        ExpectFileHolds(ReadFileBytes(path), Shifted(old, c.from, c.to));
    }
}

// A failed read must not cut the file: the tail not yet moved would be lost with it.
TEST(ShiftFileTail, FailedTransferWhileClosingKeepsTheUnmovedTail) {
    TempDir dir;
    const std::string path = dir.path("fail.bin");
    const Bytes old = PatternBytes(10000);
    for (KernelService service : {KERNEL_SERVICE_READ, KERNEL_SERVICE_WRITE}) {
        SCOPED_TRACE(service);
        {
            OpenFile file(OpenFixture(path, old));
            ASSERT_TRUE(file.ok());
            KernelTestResetFailures();
            KernelTestFailNthCall(service, 2);
            ShiftFileTail(file.get(), 3000, 128);
            EXPECT_TRUE(KernelTestFailureFired(service));
            KernelTestResetFailures();
        }
        const Bytes now = ReadFileBytes(path);
        ASSERT_EQ(now.size(), old.size());
        // The first block moved; from the second block on the old bytes are all still there.
        EXPECT_EQ(Bytes(now.begin() + 128, now.begin() + 128 + 1024),
                  Bytes(old.begin() + 3000, old.begin() + 3000 + 1024));
        EXPECT_EQ(Bytes(now.begin() + 3000 + 1024, now.end()),
                  Bytes(old.begin() + 3000 + 1024, old.end()));
    }
}

}  // namespace
}  // namespace flictest
