/*
 * Turns the reader's bare result for a record into a description of the check that failed. A
 * record is first read through the record reader, and DescribeRecord then repeats the reader's
 * checks over the same bytes, handing a refused chunk to ChunkFault. FrameRecords strings such
 * walks together: Begin sizes the table, and Next describes the record at the table's current
 * offset and notes it there if the reader accepted it.
 */
#include "container/record_walk.h"

#include "container/file_offset.h"

namespace {

// Why the reader refused the chunk at `at`: the same checks, in the same order.
void ChunkFault(const RecordReader& reader, const RecordSpan& record, uint64_t at, uint32_t number,
                WalkedRecord* walked) {
    walked->chunk = number;
    const uint64_t length = reader.fileLength();
    // The record's end is tested before the file's, so a chunk header that crosses both is blamed
    // on the record and leaves `truncated` unset.
    if (at + kChunkHeaderSize > record.end) {
        walked->fault = RecordFault::kChunkPastRecord;
        return;
    }
    if (at + kChunkHeaderSize > length) {
        walked->truncated = true;
        walked->fault = RecordFault::kChunkPastFile;
        return;
    }
    if (reader.ReadAt(at, &walked->chunkHeader, kChunkHeaderSize) != RESULT_SUCCESS) {
        walked->fault = RecordFault::kChunkUnreadable;
        return;
    }
    walked->chunkHeaderRead = true;
    if (walked->chunkHeader.size < kChunkHeaderSize) {
        walked->fault = RecordFault::kChunkBelowHeader;
        return;
    }
    const uint64_t end = at + walked->chunkHeader.size;
    if (end > record.end) {
        walked->fault = RecordFault::kChunkRunsPastRecord;
        walked->bytesOver = end - record.end;
        return;
    }
    // Reached by elimination: the caller comes here only after ReadChunk refused this chunk, so
    // `end` must lie past `length` and the subtraction cannot wrap. In a 200-byte file, a chunk at
    // 190 of size 30 ends at 220, 20 bytes over.
    walked->truncated = true;
    walked->fault = RecordFault::kChunkRunsPastFile;
    walked->bytesOver = end - length;
}

// The record at `offset` with its chunks, and what is wrong with it, once the reader has given
// `read` for it.
WalkedRecord DescribeRecord(const RecordReader& reader, uint64_t offset, Result read) {
    WalkedRecord walked;
    walked.offset = offset;
    const uint64_t length = reader.fileLength();
    if (offset > kMaxFileOffset) {
        walked.result = RESULT_BAD_FORMAT;
        walked.fault = RecordFault::kBeyondSeek;
        return walked;
    }
    // Testing `offset >= length` first keeps the unsigned subtraction from wrapping. With a length
    // of 138, a record at 128 has 10 header bytes.
    walked.headerBytes = offset >= length ? 0
                         : length - offset < kFrameHeaderSize
                             ? static_cast<uint32_t>(length - offset)
                             : kFrameHeaderSize;
    walked.result = read;
    if (walked.headerBytes < kFrameHeaderSize) {
        walked.truncated = true;
        walked.fault = RecordFault::kHeaderCut;
        return walked;
    }
    if (reader.ReadAt(offset, &walked.header, kFrameHeaderSize) != RESULT_SUCCESS) {
        walked.fault = RecordFault::kUnreadable;
        return walked;
    }
    const FrameHeader& header = walked.header;
    if (header.size < kFrameHeaderSize) {
        walked.fault = RecordFault::kSizeBelowHeader;
        return walked;
    }
    // ReadChunk needs the record's end to check against, so the span is rebuilt from the header
    // just read.
    RecordSpan raw;
    raw.offset = offset;
    raw.end = offset + header.size;
    raw.header = header;
    if (header.type == FRAME_TYPE) {
        uint64_t at = offset + kFrameHeaderSize;
        for (uint32_t c = 0; c < header.chunks; ++c) {
            ChunkSpan chunk;
            if (reader.ReadChunk(raw, at, &chunk) != RESULT_SUCCESS) {
                ChunkFault(reader, raw, at, c + 1, &walked);
                return walked;
            }
            ++walked.chunksRead;
            at = chunk.end;
        }
    }
    // An accepted record may still end past the file, by at most the 3 padding bytes the reader
    // tolerates.
    if (walked.result == RESULT_SUCCESS) {
        walked.paddingCut = raw.end > length;
        return walked;
    }
    if (raw.end > length) {
        walked.truncated = true;
        walked.fault = RecordFault::kRunsPastFile;
        walked.bytesOver = raw.end - length;
        return walked;
    }
    // For example, a record starting inside the file header whose bytes otherwise pass the checks
    // above.
    walked.fault = RecordFault::kRefused;
    return walked;
}

}  // namespace

WalkedRecord WalkRecord(const RecordReader& reader, uint64_t offset) {
    RecordSpan record;
    return DescribeRecord(reader, offset, reader.ReadRecord(offset, &record));
}

// Both arguments are kept as references and must outlive this object.
FrameRecords::FrameRecords(const FlicHeader& header, const RecordReader& reader)
    : header_(header), reader_(reader) {}

Result FrameRecords::Begin() {
    const uint32_t records = uint32_t{header_.frames} + 1u;
    return table_.Reset(header_,
                        records < FrameTable::kMostRecords ? records : FrameTable::kMostRecords);
}

WalkedRecord FrameRecords::Next() {
    const uint64_t at = offset();
    if (table_.known() == table_.capacity()) {
        // A full table still lets the record be walked, so its own fault is reported in preference
        // to kPastTable.
        WalkedRecord walked = WalkRecord(reader_, at);
        if (walked.ok()) {
            walked.result = RESULT_BAD_FORMAT;
            walked.fault = RecordFault::kPastTable;
        }
        return walked;
    }
    RecordSpan record;
    const Result read = reader_.ReadRecord(at, &record);
    WalkedRecord walked = DescribeRecord(reader_, at, read);
    if (read != RESULT_SUCCESS) return walked;
    const Result learnt = table_.Note(record);
    if (learnt != RESULT_SUCCESS) {
        walked.result = learnt;
        walked.fault = RecordFault::kEndBeyondSeek;
    }
    return walked;
}

void FrameRecords::LearnAhead(uint32_t count) {
    // What stops it is found again, and described, by Next.
    (void)table_.LearnToFileEnd(reader_, count < table_.capacity() ? count : table_.capacity());
}
