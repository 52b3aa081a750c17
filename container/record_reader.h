// The one way through a FLIC file's records and chunks. Every path that walks frames (decoding,
// the frame walk, stamps, editing, the tool's listing) reads them here, so a bad size means the
// same thing everywhere:
// - a record smaller than its own header, a record whose chunks run past its size, a chunk
//   smaller than its own header, a record that runs past the end of the file and a record that
//   starts inside the file header are RESULT_BAD_FORMAT;
// - bytes between a record's last chunk and its end are padding and are passed over; the file
//   may end inside that padding (a writer that pads odd chunks can leave the last byte out);
// - offsets are summed in 64 bits and nothing is read beyond what the kernel can seek to.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "host/result.h"

// A record as the reader found it. `end` is offset + size; `chunksEnd` where its last chunk
// ends (behind the header for a record that holds no chunks or is not a frame).
struct RecordSpan {
    uint64_t offset = 0;
    uint64_t end = 0;
    uint64_t chunksEnd = 0;
    FrameHeader header{};
    // Chunk types seen, one bit per type below 32 (FRAME_TYPE records only).
    uint32_t chunkTypes = 0;
};

// A chunk inside a record: where it starts, its header, and where its payload starts and ends.
struct ChunkSpan {
    uint64_t offset = 0;
    ChunkHeader header{};
    uint64_t payload = 0;
    uint64_t end = 0;
    uint32_t PayloadSize() const { return static_cast<uint32_t>(end - payload); }
};

inline bool HasChunkType(const RecordSpan& record, uint16_t type) {
    return type < 32 && (record.chunkTypes & (1u << type)) != 0;
}

// BLACK, BYTE_RUN or FLI_COPY: the frame paints the whole picture, whatever came before.
bool HoldsFullPicture(const RecordSpan& record);

class RecordReader {
  public:
    // Learns the file's length; the file position is left where it was. A seek the kernel refuses
    // is reported as RESULT_READ_FAILED here and in every read below.
    Result Begin(int32_t file);
    uint64_t fileLength() const { return length_; }
    int32_t file() const { return file_; }

    // Reads the header of the record at `offset` and, for a frame, the headers of its chunks,
    // checking each against the rules above. RESULT_READ_FAILED when the file ends inside the
    // record header; the file position is then undefined.
    Result ReadRecord(uint64_t offset, RecordSpan* record) const;
    // The chunk at `at` inside `record` (a frame that ReadRecord accepted), checked again so that
    // a caller walking from the file alone meets the same rule.
    Result ReadChunk(const RecordSpan& record, uint64_t at, ChunkSpan* chunk) const;
    // The same two for a record whose bytes are already in memory: `bytes` holds `count` bytes
    // of the file from the record's offset on (the whole record, or what the file holds of it).
    // The rules and results are those of the reads above.
    Result ParseRecord(uint64_t offset, const uint8_t* bytes, uint32_t count,
                       RecordSpan* record) const;
    Result ParseChunk(const RecordSpan& record, uint64_t at, const uint8_t* bytes, uint32_t count,
                      ChunkSpan* chunk) const;
    // Reads `count` bytes at `at` with one kernel call.
    Result ReadAt(uint64_t at, void* out, uint32_t count) const;
    // The first chunk of `type` among the chunks `record` counts, each read as ReadChunk reads
    // it; `*found` is false when there is none. A frame that ReadRecord accepted tells from its
    // chunk types without a read; the chunks of a record of another type are read one by one.
    Result FindChunk(const RecordSpan& record, uint16_t type, ChunkSpan* chunk, bool* found) const;
    // Each chunk `record` counts, in order, read as ReadChunk reads it and given to `visit`,
    // which returns false to stop there; a read that fails ends the walk with its result.
    template <typename Visit>
    Result ForEachChunk(const RecordSpan& record, Visit visit) const {
        uint64_t at = record.offset + kFrameHeaderSize;
        for (uint32_t c = 0; c < record.header.chunks; ++c) {
            ChunkSpan chunk;
            const Result r = ReadChunk(record, at, &chunk);
            if (r != RESULT_SUCCESS) return r;
            if (!visit(chunk)) return RESULT_SUCCESS;
            at = chunk.end;
        }
        return RESULT_SUCCESS;
    }

  private:
    int32_t file_ = -1;
    uint64_t length_ = 0;
};

// The offset of the record after `record`: its end by its size.
inline uint64_t NextRecordOffset(const RecordSpan& record) {
    return record.end;
}
