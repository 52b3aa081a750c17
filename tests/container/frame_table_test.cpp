// The frame table: one walk of the records giving where each starts, its size and whether it
// paints the whole picture; the closing frame found through it; and the checked sums of offsets
// that the edits plan with.
#include "container/frame_table.h"

#include <gtest/gtest.h>

#include "container/file_offset.h"
#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

// A record's bytes with the answers expected from the table: whether it counts as a frame, and
// whether it paints every pixel without needing the picture before it.
struct LearntRecord {
    Bytes bytes;
    bool frame;
    bool paintsWhole;
};

// Records of every kind that matters to the table, each of its own size.
std::vector<LearntRecord> Records() {
    // A byte run, a copy or a black chunk paints the whole picture, even behind a delta; a delta
    // alone, with or without a palette, doesn't. A record of another type is no frame and paints
    // nothing, whatever chunks it holds. Later tests pick records 1, 2 and 5 by index, so keep the
    // order.
    return {
        {Frame({}, PREFIX_TYPE), false, false},
        {Frame({Chunk(CHUNK_BYTE_RUN, Bytes(33, 1))}), true, true},
        {Frame({Chunk(CHUNK_COLOR_256, Bytes(4, 0)), Chunk(CHUNK_DELTA_FLC, Bytes(2, 0))}), true,
         false},
        {Frame({Chunk(CHUNK_DELTA_FLC, Bytes(2, 0)), Chunk(CHUNK_BLACK, {})}), true, true},
        {Frame({Chunk(CHUNK_FLI_COPY, Bytes(101, 2))}), true, true},
        {Frame({Chunk(CHUNK_FLI_COPY, Bytes(7, 2))}, 0x1234), false, false},
        {Frame({}), true, false},
    };
}

// Builds a file from the records. An oframe1 of 0 puts them right behind the header; a larger one
// is filled up to with 0xEE bytes, so a walk that ignored the field would meet filler instead of a
// record.
Bytes FileOf(const std::vector<LearntRecord>& records, uint16_t frames, uint32_t oframe1 = 0) {
    HeaderFields fields;
    fields.frames = frames;
    fields.oframe1 = oframe1;
    std::vector<Bytes> bytes;
    if (oframe1 > kFlicHeaderSize) bytes.push_back(Bytes(oframe1 - kFlicHeaderSize, 0xEE));
    for (const LearntRecord& r : records) bytes.push_back(r.bytes);
    return FlicFile(fields, bytes);
}

TEST(FrameTable, LearnsEveryRecordsOffsetSizeAndKind) {
    TempDir dir;
    const std::vector<LearntRecord> records = Records();
    const auto count = static_cast<uint16_t>(records.size());
    for (uint32_t oframe1 : {0u, 0x200u}) {
        SCOPED_TRACE(testing::Message() << "oframe1 " << oframe1);
        const Bytes bytes = FileOf(records, count, oframe1);
        OpenFile file(OpenFixture(dir.path("table.flc"), bytes, true));
        ASSERT_TRUE(file.ok());
        RecordReader reader;
        ASSERT_EQ(reader.Begin(file.get()), RESULT_SUCCESS);
        FrameTable table;
        ASSERT_EQ(table.Reset(HeaderOf(bytes), count), RESULT_SUCCESS);
        // Reset makes room but reads nothing; only Learn adds records.
        EXPECT_EQ(table.known(), 0u);
        // Learnt in two steps: the second goes on where the first stopped.
        ASSERT_EQ(table.Learn(reader, 3), RESULT_SUCCESS);
        EXPECT_EQ(table.known(), 3u);
        ASSERT_EQ(table.Learn(reader, count), RESULT_SUCCESS);
        EXPECT_EQ(table.known(), count);
        // The expected offset is summed from the fixture's own sizes, apart from the table. With
        // oframe1 at 0 the first record follows the header directly.
        uint32_t at = oframe1 != 0 ? oframe1 : kFlicHeaderSize;
        for (uint32_t k = 0; k < count; ++k) {
            SCOPED_TRACE(testing::Message() << "record " << k);
            EXPECT_EQ(table.Offset(k), at);
            EXPECT_EQ(table.Size(k), records[k].bytes.size());
            at += static_cast<uint32_t>(records[k].bytes.size());
            // A record's end is the next one's offset, so the sum carried into the next round
            // checks both.
            EXPECT_EQ(table.End(k), at);
            EXPECT_EQ(table.IsFrame(k), records[k].frame);
            EXPECT_EQ(table.PaintsWhole(k), records[k].paintsWhole);
        }
        // The last record ends at the file's end, so no byte is left out of the walk.
        EXPECT_EQ(at, bytes.size());
        // No more than the table was made for.
        EXPECT_EQ(table.Learn(reader, count + 1u), RESULT_BAD_FORMAT);
    }
}

TEST(FrameTable, StopsAtTheFirstRefusedRecordWithTheRecordsBeforeItLearnt) {
    const std::vector<LearntRecord> records = Records();
    Bytes belowHeader = Frame({});
    // Sizes are stored low byte first, and a frame without chunks is only its 16-byte header, so
    // this turns 16 into 4.
    belowHeader[0] = 4;  // a size below the record's own header
    Bytes chunkPastRecord = Frame({Chunk(CHUNK_BYTE_RUN, Bytes(8, 1))});
    // The first chunk follows the frame header and begins with its own size.
    chunkPastRecord[kFrameHeaderSize] = 200;  // the chunk's size runs past its record
    const struct {
        const char* name;
        Bytes third;
        // The last case cuts 12 bytes from a frame of 16 + 6, leaving 10 bytes of its header, so
        // the read itself fails instead of the format check.
        size_t cut;  // bytes cut off the end of the file
        Result result;
    } cases[] = {
        {"record smaller than its header", belowHeader, 0, RESULT_BAD_FORMAT},
        {"chunk past its record", chunkPastRecord, 0, RESULT_BAD_FORMAT},
        {"header cut short by the file's end", Frame({Chunk(CHUNK_BLACK, {})}), 12,
         RESULT_READ_FAILED},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two good records come first, so that the test can tell a walk that keeps what it learnt
        // from one that drops it. The flags of the third are not looked at.
        std::vector<LearntRecord> three = {records[1], records[2], {c.third, true, false}};
        Bytes bytes = FileOf(three, 3);
        bytes.resize(bytes.size() - c.cut);
        OpenFile file(OpenFixture(dir.path("refused.flc"), bytes, true));
        ASSERT_TRUE(file.ok());
        RecordReader reader;
        ASSERT_EQ(reader.Begin(file.get()), RESULT_SUCCESS);
        FrameTable table;
        ASSERT_EQ(table.Reset(HeaderOf(bytes), 3), RESULT_SUCCESS);
        EXPECT_EQ(table.Learn(reader, 3), c.result);
        EXPECT_EQ(table.known(), 2u);
        // The refused record isn't learnt, yet its offset is known, being the end of the record
        // before it.
        EXPECT_EQ(table.Offset(2),
                  kFlicHeaderSize + records[1].bytes.size() + records[2].bytes.size());
    }
}

// What a table learnt: each record's offset, then its kinds, and the result of the learning.
struct Learnt {
    Result result = RESULT_SUCCESS;
    std::vector<uint32_t> offsets;
    std::vector<int> kinds;
    bool operator==(const Learnt&) const = default;
};

Learnt Take(const FrameTable& table, Result result) {
    Learnt learnt;
    learnt.result = result;
    if (!table.ready()) return learnt;
    for (uint32_t k = 0; k <= table.known(); ++k) learnt.offsets.push_back(table.Offset(k));
    for (uint32_t k = 0; k < table.known(); ++k) {
        learnt.kinds.push_back((table.IsFrame(k) ? 1 : 0) | (table.PaintsWhole(k) ? 2 : 0));
    }
    return learnt;
}

// Many records learnt in one call are read many a read, and the table is the one that learning
// them one call a record gives (each such call reads its record alone): offsets, kinds, where
// and why it stops. The files hold records across several reads' worth of bytes, one record
// larger than a read, and end in the ways a walk can end.
TEST(FrameTable, LearnsManyRecordsAReadAsItLearnsThemOneByOne) {
    std::vector<Bytes> records;
    for (uint32_t k = 0; k < 700; ++k) {
        records.push_back(k % 5 == 0 ? Frame({Chunk(CHUNK_BYTE_RUN, Bytes(300 + k * 7 % 900, 1))})
                                     : Frame({Chunk(CHUNK_DELTA_FLC, Bytes(200 + k * 13 % 1700, 0)),
                                              Chunk(CHUNK_COLOR_256, Bytes(4, 0))}));
    }
    records[350] = Frame({Chunk(CHUNK_FLI_COPY, Bytes(300000, 2))});  // larger than a read
    Bytes refused = Frame({Chunk(CHUNK_BYTE_RUN, Bytes(8, 1))});
    refused[kFrameHeaderSize] = 200;  // its chunk runs past the record
    const struct {
        const char* name;
        size_t refusedAt;  // a record replaced by the refused one, or none
        size_t cut;        // bytes cut off the end of the file
        bool toFileEnd;
    } cases[] = {
        {"every record whole", SIZE_MAX, 0, false},
        {"a record refused after several reads", 600, 0, false},
        {"the file cut inside the last record", SIZE_MAX, 100, false},
        {"the file cut inside the last header, to the file's end", SIZE_MAX,
         records.back().size() - 10, true},
        {"the file cut inside the last header", SIZE_MAX, records.back().size() - 10, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> these = records;
        if (c.refusedAt != SIZE_MAX) these[c.refusedAt] = refused;
        HeaderFields fields;
        fields.frames = static_cast<uint16_t>(these.size());
        Bytes bytes = FlicFile(fields, these);
        bytes.resize(bytes.size() - c.cut);
        OpenFile file(OpenFixture(dir.path("many.flc"), bytes, true));
        ASSERT_TRUE(file.ok());
        RecordReader reader;
        ASSERT_EQ(reader.Begin(file.get()), RESULT_SUCCESS);
        const FlicHeader header = HeaderOf(bytes);
        const auto count = static_cast<uint32_t>(these.size());
        auto learn = [&](FrameTable* table, uint32_t upTo) {
            return c.toFileEnd ? table->LearnToFileEnd(reader, upTo) : table->Learn(reader, upTo);
        };
        FrameTable single;
        ASSERT_EQ(single.Reset(header, count), RESULT_SUCCESS);
        KernelTestResetFailures();
        Result r = RESULT_SUCCESS;
        while (r == RESULT_SUCCESS && single.known() < count) {
            const uint32_t before = single.known();
            r = learn(&single, before + 1);
            if (single.known() == before) break;
        }
        const int32_t singleReads = KernelTestCallCount(KERNEL_SERVICE_READ);
        const Learnt expected = Take(single, r);

        KernelTestResetFailures();
        FrameTable many;
        ASSERT_EQ(many.Reset(header, count), RESULT_SUCCESS);
        EXPECT_EQ(Take(many, learn(&many, count)), expected);
        EXPECT_LT(KernelTestCallCount(KERNEL_SERVICE_READ) * 20, singleReads);

        // Every kernel call failing in turn: a failed read or seek is the learning's result, a
        // refused block for the reads leaves the records to be read one by one.
        Learnt swept;
        FailureSweep(
            [&] {
                FrameTable table;
                Result made = table.Reset(header, count);
                if (made == RESULT_SUCCESS) made = learn(&table, count);
                swept = Take(table, made);
                return made;
            },
            [&](KernelService service, int32_t, int32_t result) {
                if (service == KERNEL_SERVICE_ALLOC) {
                    if (result != RESULT_NO_MEMORY) {
                        EXPECT_EQ(swept, expected);
                    }
                } else if (service == KERNEL_SERVICE_SEEK) {
                    EXPECT_EQ(result, RESULT_SEEK_FAILED);
                } else {
                    EXPECT_EQ(result, RESULT_READ_FAILED) << "service " << service;
                }
            });
    }
}

TEST(FrameTable, HoldsNoMoreRecordsThanTheFormatAllows) {
    const FlicHeader header = MakeHeader(HeaderFields{});
    // The limit is one record above kMaxFrames, which leaves room for a closing frame. UINT16_MAX
    // + 1 would turn into 0 if it were cut to 16 bits, and would then pass as an empty table.
    const struct {
        uint32_t records;
        Result result;
    } cases[] = {
        {0, RESULT_SUCCESS},
        {kMaxFrames + 1u, RESULT_SUCCESS},
        {kMaxFrames + 2u, RESULT_BAD_FORMAT},
        {UINT16_MAX + 1u, RESULT_BAD_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        FrameTable table;
        EXPECT_EQ(table.Reset(header, c.records), c.result);
        // A table for 0 records is ready although its capacity is 0, so capacity alone can't tell
        // a refused Reset from an empty table.
        EXPECT_EQ(table.ready(), c.result == RESULT_SUCCESS);
        EXPECT_EQ(table.capacity(), c.result == RESULT_SUCCESS ? c.records : 0u);
    }
}

TEST(FrameTable, ItsBlockComesFromTheKernelAndGoesBack) {
    // Taken before the table exists and compared again after its scope ends, so the destructor's
    // release is part of the test.
    const KernelLiveCounts before = LiveCounts();
    {
        FrameTable table;
        KernelTestFailNthCall(KERNEL_SERVICE_ALLOC, 1);
        EXPECT_EQ(table.Reset(MakeHeader(HeaderFields{}), 10), RESULT_NO_MEMORY);
        // The failure is lifted before the next Reset, which must succeed on the same table after
        // the failed one.
        KernelTestResetFailures();
        EXPECT_FALSE(table.ready());
        ASSERT_EQ(table.Reset(MakeHeader(HeaderFields{}), 10), RESULT_SUCCESS);
        // A second Reset on a ready table has to give back the block for 10 records, or the counts
        // at the end would not match.
        ASSERT_EQ(table.Reset(MakeHeader(HeaderFields{}), 20), RESULT_SUCCESS);
        // Shows that the counts do notice a held block; otherwise the match at the end would prove
        // nothing.
        EXPECT_FALSE(SameCounts(before, LiveCounts()));
    }
    EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
}

// A missing or unusable closing frame is no error: every case returns success and the answer lies
// in found.present alone.
TEST(LearnUpToClosingFrame, FindsTheFrameBehindTheLastPageOrNone) {
    const std::vector<LearntRecord> records = Records();
    const Bytes page = records[1].bytes;
    const Bytes closing = Frame({Chunk(CHUNK_DELTA_FLC, Bytes(2, 0))});
    Bytes damaged = closing;
    // The delta chunk now claims 200 bytes inside a record of 24.
    damaged[kFrameHeaderSize] = 200;
    const struct {
        const char* name;
        std::vector<Bytes> records;
        // Cutting 10 bytes from the 24-byte closing frame leaves 14, too few for its 16-byte
        // header.
        size_t cut;
        bool present;
    } cases[] = {
        {"closing frame", {page, page, closing}, 0, true},
        {"the file ends behind the last page", {page, page}, 0, false},
        {"the file ends inside the closing frame's header", {page, page, closing}, 10, false},
        {"a damaged closing frame", {page, page, damaged}, 0, false},
        {"another record type", {page, page, records[5].bytes}, 0, false},
        {"a damaged page before it", {page, damaged, closing}, 0, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFields fields;
        // The header counts two pages, so the third record is the one that may be the closing
        // frame. In the last case the second page is damaged and the walk never gets to the good
        // frame behind it.
        fields.frames = 2;
        Bytes bytes = FlicFile(fields, c.records);
        bytes.resize(bytes.size() - c.cut);
        OpenFile file(OpenFixture(dir.path("closing.flc"), bytes, true));
        ASSERT_TRUE(file.ok());
        RecordReader reader;
        ASSERT_EQ(reader.Begin(file.get()), RESULT_SUCCESS);
        const FlicHeader header = HeaderOf(bytes);
        FrameTable table;
        // Two pages and the closing frame: with room for only 2 the third record could not be
        // learnt.
        ASSERT_EQ(table.Reset(header, 3), RESULT_SUCCESS);
        ClosingFrameAt found;
        EXPECT_EQ(LearnUpToClosingFrame(header, reader, &table, &found), RESULT_SUCCESS);
        EXPECT_EQ(found.present, c.present);
        if (c.present) {
            EXPECT_EQ(found.offset, kFlicHeaderSize + 2 * page.size());
            EXPECT_EQ(found.size, closing.size());
        }
    }
}

// Offsets past what the kernel can seek to, or sums that would wrap round 32 bits, are refused.
TEST(OffsetAfter, RefusesWhatNoFileCanHold) {
    // Both inputs have 64 bits so that sums beyond 32 can be given: 0xFFFFFF00 + 0x200 would wrap
    // to 0x100, and twice 0x80000000 to 0. UINT64_MAX + 1 wraps even in 64 bits, so checking the
    // finished sum is not enough. The limit itself is allowed: kMaxFileOffset - 10 takes 10 more
    // bytes but not 11.
    const struct {
        uint64_t at;
        uint64_t count;
        Result result;
        uint32_t end;
    } cases[] = {
        {128, 800, RESULT_SUCCESS, 928},
        {0, 0, RESULT_SUCCESS, 0},
        {0, kMaxFileOffset, RESULT_SUCCESS, 0x7FFFFFFF},
        {kMaxFileOffset, 0, RESULT_SUCCESS, 0x7FFFFFFF},
        {kMaxFileOffset - 10, 10, RESULT_SUCCESS, 0x7FFFFFFF},
        {kMaxFileOffset - 10, 11, RESULT_BAD_FORMAT, 0},
        {kMaxFileOffset + 1, 0, RESULT_BAD_FORMAT, 0},
        {0, kMaxFileOffset + 1, RESULT_BAD_FORMAT, 0},
        // A sum that 32 bits would wrap to a small offset.
        {0xFFFFFF00u, 0x200, RESULT_BAD_FORMAT, 0},
        {0x80000000u, 0x80000000u, RESULT_BAD_FORMAT, 0},
        // A picture of 65535 x 65535 behind a frame header.
        {128, uint64_t{65535} * 65535 + kFullFrameOverhead, RESULT_BAD_FORMAT, 0},
        {UINT64_MAX, 1, RESULT_BAD_FORMAT, 0},
        {1, UINT64_MAX, RESULT_BAD_FORMAT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " + " << c.count);
        uint32_t end = 0;
        EXPECT_EQ(OffsetAfter(c.at, c.count, &end), c.result);
        EXPECT_EQ(end, c.end) << "a refused sum leaves the end as it was";
    }
}

TEST(ChangeOfLength, GivesTheDifferenceAndItsDirectionWithoutWrapping) {
    // Size and direction are kept apart because the difference may not fit a signed 32-bit number:
    // 0xFFFFFFF0 down to 128 is 0xFFFFFF70. An unchanged length counts as growing by 0.
    const struct {
        uint64_t before;
        uint64_t after;
        uint32_t delta;
        bool grows;
    } cases[] = {
        {1000, 1800, 800, true},
        {1800, 1000, 800, false},
        {500, 500, 0, true},
        {0, kMaxFileOffset, 0x7FFFFFFF, true},
        // A size field larger than the file it describes.
        {0xFFFFFFF0u, 128, 0xFFFFFF70u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " to " << c.after);
        const LengthChange change = ChangeOfLength(c.before, c.after);
        EXPECT_EQ(change.delta, c.delta);
        EXPECT_EQ(change.grows, c.grows);
    }
}

TEST(InFileOrder, HoldsForOffsetsInOrderInsideTheFile) {
    // The rule is from <= to <= length, with equality allowed at both places: 300, 300 in 300 is
    // an empty range at the file's end and holds, while 301 in 300 lies one byte past it.
    const struct {
        uint64_t from, to, length;
        bool holds;
    } cases[] = {
        {128, 200, 300, true},  {128, 300, 300, true}, {200, 128, 300, false},
        {128, 301, 300, false}, {300, 300, 300, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InFileOrder(c.from, c.to, c.length), c.holds)
            << c.from << ", " << c.to << " in " << c.length;
    }
}

}  // namespace
}  // namespace flictest
