// The one rule for record and chunk sizes, as the record reader applies it for every path.
#include "container/record_reader.h"

#include <gtest/gtest.h>

#include "container/frame_walk.h"
#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    // Stores the lowest byte first, so 0x100 becomes 00 01 00 00. The four bytes must already
    // exist, as nothing is appended.
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// The one record of a file of the header and that record, cut short by `cutAtEnd` bytes.
Result ReadOnlyRecord(Bytes record, size_t cutAtEnd = 0) {
    HeaderFields fields;
    Bytes file = FlicFile(fields, {record});
    // Cutting happens after the file is built, so the record's size field still states the full
    // length and runs past the new end.
    file.resize(file.size() - cutAtEnd);
    // Declared before the handle, so that the file is closed before its directory goes away.
    TempDir dir;
    OpenFile handle(OpenFixture(dir.path("r.flc"), file, true));
    RecordReader reader;
    // Begin comes first because it takes the file's length, against which the record sizes are
    // checked.
    Result r = reader.Begin(handle.get());
    if (r != RESULT_SUCCESS) return r;
    RecordSpan span;
    return reader.ReadRecord(kFlicHeaderSize, &span);
}

TEST(RecordReader, OneRuleForRecordAndChunkSizes) {
    // With a 16-byte frame header and 6-byte chunk headers this record is 38 bytes long: the first
    // chunk fills 16 to 31, the second 32 to 37.
    const Bytes twoChunks = Frame({Chunk(CHUNK_BYTE_RUN, Bytes(10, 1)), Chunk(CHUNK_BLACK, {})});
    const size_t secondChunk = kFrameHeaderSize + kChunkHeaderSize + 10;
    // Changes only the stated size and leaves the bytes alone. A size of 37 would end the record
    // inside its second chunk, and 15 would not even cover the frame header.
    auto sized = [&](uint32_t size) {
        Bytes r = twoChunks;
        PutU32(r, 0, size);
        return r;
    };
    // For the second chunk at 32, a size of 5 is less than its own header, and 7 would end at 39,
    // one byte past the record.
    auto chunkSized = [&](size_t at, uint32_t size) {
        Bytes r = twoChunks;
        PutU32(r, at, size);
        return r;
    };
    // Adds zeros and counts them in the record's size. Up to three such bytes may be missing at
    // the end of the file: 41 stated with 38 present passes, 42 stated with 38 present does not. A
    // missing byte that belongs to a chunk is refused.
    auto padded = [&](size_t bytes) {
        Bytes r = twoChunks;
        r.insert(r.end(), bytes, 0);
        PutU32(r, 0, static_cast<uint32_t>(r.size()));
        return r;
    };
    Bytes other = Frame({}, 0x1234);
    // Read as a chunk header, these bytes would give an impossible size. The record still passes,
    // since the chunks of other record types are not checked here.
    other.insert(other.end(), 20, 0xAB);
    PutU32(other, 0, static_cast<uint32_t>(other.size()));
    const struct {
        const char* name;
        Bytes record;
        size_t cut;
        Result expected;
    } cases[] = {
        {"a frame as written", twoChunks, 0, RESULT_SUCCESS},
        {"padding after the last chunk", padded(3), 0, RESULT_SUCCESS},
        {"the file ends inside the padding", padded(1), 1, RESULT_SUCCESS},
        {"three padding bytes cut by the end of the file", padded(3), 3, RESULT_SUCCESS},
        {"more than padding past the end of the file", padded(4), 4, RESULT_BAD_FORMAT},
        {"a chunk cut by the end of the file", twoChunks, 1, RESULT_BAD_FORMAT},
        {"size 0", sized(0), 0, RESULT_BAD_FORMAT},
        {"size below the header", sized(15), 0, RESULT_BAD_FORMAT},
        {"size below the chunks", sized(static_cast<uint32_t>(twoChunks.size() - 1)), 0,
         RESULT_BAD_FORMAT},
        {"size far past the file", sized(0xFFFFFFF0u), 0, RESULT_BAD_FORMAT},
        {"chunk smaller than its header", chunkSized(secondChunk, 5), 0, RESULT_BAD_FORMAT},
        {"chunk past its record", chunkSized(secondChunk, 7), 0, RESULT_BAD_FORMAT},
        {"chunk of the size of the rest of the file", chunkSized(kFrameHeaderSize, 0x7FFFFFF0u), 0,
         RESULT_BAD_FORMAT},
        {"a record of another type is passed over by its size", other, 0, RESULT_SUCCESS},
        {"a record header cut short", Bytes(twoChunks.begin(), twoChunks.begin() + 10), 0,
         RESULT_READ_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A record header with only 10 bytes is the one case that ends as a failed read, because
        // there is no complete size to judge.
        EXPECT_EQ(ReadOnlyRecord(c.record, c.cut), c.expected);
    }
}

TEST(RecordReader, FramesThatPaintTheWholePictureAreKnownByTheirChunks) {
    const struct {
        const char* name;
        Bytes record;
        // One BLACK, BYTE_RUN or FLI_COPY chunk anywhere in the frame is enough, even behind a
        // delta. In a record that is not a frame such a chunk does not count.
        bool full;
    } cases[] = {
        {"BLACK", Frame({Chunk(CHUNK_BLACK, {})}), true},
        {"BYTE_RUN behind a delta",
         Frame({Chunk(CHUNK_DELTA_FLC, Bytes(2, 0)), Chunk(CHUNK_BYTE_RUN, Bytes(4, 0))}), true},
        {"FLI_COPY", Frame({Chunk(CHUNK_FLI_COPY, Bytes(4, 0))}), true},
        {"deltas and palettes",
         Frame({Chunk(CHUNK_COLOR_256, Bytes(2, 0)), Chunk(CHUNK_DELTA_FLI, Bytes(4, 0))}), false},
        {"a stamp only", Frame({Chunk(CHUNK_PSTAMP, Bytes(12, 0))}), false},
        {"no chunks", Frame({}), false},
        {"a record of another type", Frame({Chunk(CHUNK_BLACK, {})}, 0x1234), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        HeaderFields fields;
        OpenFile handle(OpenFixture(dir.path("r.flc"), FlicFile(fields, {c.record}), true));
        RecordReader reader;
        ASSERT_EQ(reader.Begin(handle.get()), RESULT_SUCCESS);
        RecordSpan span;
        ASSERT_EQ(reader.ReadRecord(kFlicHeaderSize, &span), RESULT_SUCCESS);
        // The question is answered from the span alone, without the reader, so ReadRecord must
        // already have noted the chunk types while it checked them.
        EXPECT_EQ(HoldsFullPicture(span), c.full);
        // The end is an offset in the file, one past the record: a frame without chunks at 128
        // ends at 144.
        EXPECT_EQ(span.end, kFlicHeaderSize + c.record.size());
    }
}

// The first chunk of a type, in a frame or in a record of another type, whose chunks are read
// and checked one by one against the record.
TEST(RecordReader, FindChunkGivesTheFirstChunkOfItsType) {
    const Bytes palette = Chunk(CHUNK_COLOR_256, Bytes(4, 0));
    const Bytes stamp = Chunk(CHUNK_PSTAMP, Bytes(12, 1));
    // Longer than the first stamp and with other bytes, to keep the two apart. The search has to
    // stop at the earlier one.
    const Bytes secondStamp = Chunk(CHUNK_PSTAMP, Bytes(20, 2));
    const Bytes wide = Chunk(40, Bytes(3, 0));
    // The record is 50 bytes long and its middle chunk, at 26, claims 256. The stamp lies behind
    // that chunk, so the search meets the bad size before it can find the stamp.
    Bytes overrun = Frame({palette, Chunk(CHUNK_BLACK, {}), stamp}, PREFIX_TYPE);
    PutU32(overrun, kFrameHeaderSize + palette.size(), 0x100);  // runs past its record
    const size_t behindPalette = kFrameHeaderSize + palette.size();
    const struct {
        const char* name;
        Bytes record;
        uint16_t type;
        Result expected;
        bool found;
        size_t at;  // where the chunk found starts in its record
    } cases[] = {
        {"first chunk of a frame", Frame({stamp, palette}), CHUNK_PSTAMP, RESULT_SUCCESS, true,
         kFrameHeaderSize},
        {"behind another chunk, the first of two", Frame({palette, stamp, secondStamp}),
         CHUNK_PSTAMP, RESULT_SUCCESS, true, behindPalette},
        {"none in a frame", Frame({palette, Chunk(CHUNK_BLACK, {})}), CHUNK_PSTAMP, RESULT_SUCCESS,
         false, 0},
        {"a frame of no chunks", Frame({}), CHUNK_PSTAMP, RESULT_SUCCESS, false, 0},
        {"a type beyond the ones a frame notes", Frame({palette, wide}), 40, RESULT_SUCCESS, true,
         behindPalette},
        {"in a record of another type", Frame({palette, stamp}, PREFIX_TYPE), CHUNK_PSTAMP,
         RESULT_SUCCESS, true, behindPalette},
        {"a record of another type whose chunk leaves it", overrun, CHUNK_PSTAMP, RESULT_BAD_FORMAT,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        HeaderFields fields;
        OpenFile handle(OpenFixture(dir.path("r.flc"), FlicFile(fields, {c.record}), true));
        RecordReader reader;
        ASSERT_EQ(reader.Begin(handle.get()), RESULT_SUCCESS);
        RecordSpan span;
        // This succeeds even for the overrunning record, which is not a frame. Its chunks are
        // checked only when FindChunk walks them.
        ASSERT_EQ(reader.ReadRecord(kFlicHeaderSize, &span), RESULT_SUCCESS);
        ChunkSpan chunk;
        // Starts as the opposite of what is expected, so the test fails if FindChunk leaves the
        // flag unset, also when it returns an error.
        bool found = !c.found;
        EXPECT_EQ(reader.FindChunk(span, c.type, &chunk, &found), c.expected);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            // The chunk's offset counts from the start of the file, so one behind the 10-byte
            // palette chunk is at 128 + 16 + 10 = 154.
            EXPECT_EQ(chunk.offset, kFlicHeaderSize + c.at);
            EXPECT_EQ(chunk.header.type, c.type);
        }
    }
}

TEST(RecordReader, NoRecordStartsInsideTheFileHeader) {
    TempDir dir;
    HeaderFields fields;
    // 40 lies inside the 128 bytes of the header, where no record can begin.
    fields.oframe1 = 40;
    const Bytes file = FlicFile(fields, {Frame({Chunk(CHUNK_BLACK, {})})});
    OpenFile handle(OpenFixture(dir.path("r.flc"), file, true));
    RecordReader reader;
    ASSERT_EQ(reader.Begin(handle.get()), RESULT_SUCCESS);
    RecordSpan span;
    EXPECT_EQ(reader.ReadRecord(40, &span), RESULT_BAD_FORMAT);
    uint32_t offset = 0;
    // Index 0 has no records to walk over, yet the starting offset is still checked and refused.
    for (const uint32_t index : {0u, 1u}) {
        EXPECT_EQ(FindFrameOffset(index, &offset, HeaderOf(file), handle.get()), RESULT_BAD_FORMAT);
    }
}

TEST(RecordReader, BeginLeavesTheFilePositionWhereItWas) {
    TempDir dir;
    HeaderFields fields;
    const Bytes file = FlicFile(fields, {Frame({Chunk(CHUNK_BLACK, {})})});
    OpenFile handle(OpenFixture(dir.path("r.flc"), file, true));
    // An odd position inside the header, which neither the start nor the end of the file could be
    // mistaken for.
    ASSERT_EQ(KernelSeek(handle.get(), 77, KERNEL_SEEK_SET), 77);
    RecordReader reader;
    ASSERT_EQ(reader.Begin(handle.get()), RESULT_SUCCESS);
    // The length is known right after Begin, before any record has been read.
    EXPECT_EQ(reader.fileLength(), file.size());
    EXPECT_EQ(Position(handle.get()), 77);
}

}  // namespace
}  // namespace flictest
