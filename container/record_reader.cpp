#include "container/record_reader.h"

#include "container/file_io.h"
#include "host/kernel.h"

namespace {

// A writer that pads records to a 2- or 4-byte boundary may leave the padding of the last record
// out when the file ends; more than that missing is a record that runs past the end of the file.
constexpr uint64_t kMaxMissingPadding = 3;

constexpr uint32_t kFullPictureTypes =
    (1u << CHUNK_BLACK) | (1u << CHUNK_BYTE_RUN) | (1u << CHUNK_FLI_COPY);

// An offset beyond the kernel's reach is a record the file cannot hold.
Result Seek64(int32_t file, uint64_t at) {
    if (at > kMaxFileOffset) return RESULT_BAD_FORMAT;
    return SeekTo(file, static_cast<uint32_t>(at));
}

}  // namespace

bool HoldsFullPicture(const RecordSpan& record) {
    return record.header.type == FRAME_TYPE && (record.chunkTypes & kFullPictureTypes) != 0;
}

Result RecordReader::Begin(int32_t file) {
    file_ = file;
    uint32_t noted = 0;
    Result r = CurrentPosition(file, &noted);
    if (r != RESULT_SUCCESS) return r;
    uint32_t length = 0;
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    length_ = length;
    return SeekTo(file, noted);
}

Result RecordReader::ReadAt(uint64_t at, void* out, uint32_t count) const {
    Result r = Seek64(file_, at);
    if (r != RESULT_SUCCESS) return r;
    return ::ReadRecord(file_, out, count);
}

Result RecordReader::ReadRecord(uint64_t offset, RecordSpan* record) const {
    *record = RecordSpan{};
    record->offset = offset;
    // The file header is no record: a frame that starts inside it would be cut or rewritten
    // together with the header.
    if (offset < kFlicHeaderSize) return RESULT_BAD_FORMAT;
    Result r = ReadAt(offset, &record->header, kFrameHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    const FrameHeader& header = record->header;
    // A size below the header would send the next record back onto bytes already read.
    if (header.size < kFrameHeaderSize) return RESULT_BAD_FORMAT;
    record->end = offset + header.size;
    record->chunksEnd = offset + kFrameHeaderSize;
    if (header.type != FRAME_TYPE) {
        if (record->end > length_) return RESULT_BAD_FORMAT;
        return RESULT_SUCCESS;
    }
    uint64_t at = record->chunksEnd;
    for (uint32_t c = 0; c < header.chunks; ++c) {
        ChunkSpan chunk;
        r = ReadChunk(*record, at, &chunk);
        if (r != RESULT_SUCCESS) return r;
        if (chunk.header.type < 32) record->chunkTypes |= 1u << chunk.header.type;
        at = chunk.end;
    }
    record->chunksEnd = at;
    // The chunks lie inside the file (ReadChunk checked); only padding may be cut off by its end.
    if (record->end > length_ && record->end - length_ > kMaxMissingPadding) {
        return RESULT_BAD_FORMAT;
    }
    return RESULT_SUCCESS;
}

Result RecordReader::ReadChunk(const RecordSpan& record, uint64_t at, ChunkSpan* chunk) const {
    *chunk = ChunkSpan{};
    chunk->offset = at;
    if (at + kChunkHeaderSize > record.end || at + kChunkHeaderSize > length_) {
        return RESULT_BAD_FORMAT;
    }
    const Result r = ReadAt(at, &chunk->header, kChunkHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    if (chunk->header.size < kChunkHeaderSize) return RESULT_BAD_FORMAT;
    chunk->payload = at + kChunkHeaderSize;
    chunk->end = at + chunk->header.size;
    if (chunk->end > record.end || chunk->end > length_) return RESULT_BAD_FORMAT;
    return RESULT_SUCCESS;
}
