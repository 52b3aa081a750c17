#include "container/record_reader.h"

#include <cstring>

#include "container/file_io.h"
#include "container/file_offset.h"
#include "host/kernel.h"

namespace {

// A writer that pads records to a 2- or 4-byte boundary may leave the padding of the last record
// out when the file ends; more than that missing is a record that runs past the end of the file.
constexpr uint64_t kMaxMissingPadding = 3;

constexpr uint32_t kFullPictureTypes =
    (1u << CHUNK_BLACK) | (1u << CHUNK_BYTE_RUN) | (1u << CHUNK_FLI_COPY);

// An offset beyond the kernel's reach is a record the file cannot hold.
Result Seek64(int32_t file, uint64_t at) {
    if (!FileCanHold(at)) return RESULT_BAD_FORMAT;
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

namespace {

// Where a walk takes the header bytes of records and chunks from: the file itself, or the
// bytes of a record already read into memory, which end where the record or the file ends.
struct FromFile {
    const RecordReader& reader;
    Result Get(uint64_t at, void* out, uint32_t count) const {
        return reader.ReadAt(at, out, count);
    }
};

struct FromMemory {
    uint64_t start;
    const uint8_t* bytes;
    uint32_t count;
    Result Get(uint64_t at, void* out, uint32_t size) const {
        if (at < start || at - start > count || size > count - (at - start)) {
            return RESULT_READ_FAILED;
        }
        std::memcpy(out, bytes + (at - start), size);
        return RESULT_SUCCESS;
    }
};

template <typename Source>
Result ChunkFrom(const Source& source, uint64_t length, const RecordSpan& record, uint64_t at,
                 ChunkSpan* chunk) {
    *chunk = ChunkSpan{};
    chunk->offset = at;
    if (at + kChunkHeaderSize > record.end || at + kChunkHeaderSize > length) {
        return RESULT_BAD_FORMAT;
    }
    const Result r = source.Get(at, &chunk->header, kChunkHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    if (chunk->header.size < kChunkHeaderSize) return RESULT_BAD_FORMAT;
    chunk->payload = at + kChunkHeaderSize;
    chunk->end = at + chunk->header.size;
    if (chunk->end > record.end || chunk->end > length) return RESULT_BAD_FORMAT;
    return RESULT_SUCCESS;
}

template <typename Source>
Result RecordFrom(const Source& source, uint64_t length, uint64_t offset, RecordSpan* record) {
    *record = RecordSpan{};
    record->offset = offset;
    // The file header is no record: a frame that starts inside it would be cut or rewritten
    // together with the header.
    if (offset < kFlicHeaderSize) return RESULT_BAD_FORMAT;
    if (!FileCanHold(offset)) return RESULT_BAD_FORMAT;
    Result r = source.Get(offset, &record->header, kFrameHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    const FrameHeader& header = record->header;
    // A size below the header would send the next record back onto bytes already read.
    if (header.size < kFrameHeaderSize) return RESULT_BAD_FORMAT;
    record->end = offset + header.size;
    record->chunksEnd = offset + kFrameHeaderSize;
    if (header.type != FRAME_TYPE) {
        if (record->end > length) return RESULT_BAD_FORMAT;
        return RESULT_SUCCESS;
    }
    uint64_t at = record->chunksEnd;
    for (uint32_t c = 0; c < header.chunks; ++c) {
        ChunkSpan chunk;
        r = ChunkFrom(source, length, *record, at, &chunk);
        if (r != RESULT_SUCCESS) return r;
        if (chunk.header.type < 32) record->chunkTypes |= 1u << chunk.header.type;
        at = chunk.end;
    }
    record->chunksEnd = at;
    // The chunks lie inside the file (ChunkFrom checked); only padding may be cut off by its end.
    if (record->end > length && record->end - length > kMaxMissingPadding) {
        return RESULT_BAD_FORMAT;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result RecordReader::ReadRecord(uint64_t offset, RecordSpan* record) const {
    return RecordFrom(FromFile{*this}, length_, offset, record);
}

Result RecordReader::ReadChunk(const RecordSpan& record, uint64_t at, ChunkSpan* chunk) const {
    return ChunkFrom(FromFile{*this}, length_, record, at, chunk);
}

Result RecordReader::ParseRecord(uint64_t offset, const uint8_t* bytes, uint32_t count,
                                 RecordSpan* record) const {
    return RecordFrom(FromMemory{offset, bytes, count}, length_, offset, record);
}

Result RecordReader::ParseChunk(const RecordSpan& record, uint64_t at, const uint8_t* bytes,
                                uint32_t count, ChunkSpan* chunk) const {
    return ChunkFrom(FromMemory{record.offset, bytes, count}, length_, record, at, chunk);
}

Result RecordReader::FindChunk(const RecordSpan& record, uint16_t type, ChunkSpan* chunk,
                               bool* found) const {
    *found = false;
    if (record.header.type == FRAME_TYPE && type < 32 && !HasChunkType(record, type)) {
        return RESULT_SUCCESS;
    }
    return ForEachChunk(record, [&](const ChunkSpan& read) {
        if (read.header.type != type) return true;
        *chunk = read;
        *found = true;
        return false;
    });
}
