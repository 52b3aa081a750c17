// A file's records as the record reader sees them, one after another, with what is wrong with
// the first one it refuses, as facts (which check failed, on which chunk, by how many bytes) for
// the tool's listing, the damage walk and the lenient reader to put in their own words.
#pragma once

#include <cstdint>

#include "container/frame_table.h"
#include "container/record_reader.h"

// Why a record is refused, in the order the reader checks.
enum class RecordFault : uint8_t {
    kNone,
    kBeyondSeek,           // starts beyond what the kernel can seek to
    kHeaderCut,            // the file holds only `headerBytes` of its 16 header bytes
    kUnreadable,           // the read of its header failed
    kSizeBelowHeader,      // its size is less than its own 16-byte header
    kChunkPastRecord,      // chunk `chunk` starts too near the record's end for its header
    kChunkPastFile,        // chunk `chunk` starts too near the file's end for its header
    kChunkUnreadable,      // chunk `chunk`'s header cannot be read
    kChunkBelowHeader,     // chunk `chunk` is smaller than its own 6-byte header
    kChunkRunsPastRecord,  // chunk `chunk` runs `bytesOver` bytes past its record
    kChunkRunsPastFile,    // chunk `chunk` runs `bytesOver` bytes past the end of the file
    kRunsPastFile,         // the record runs `bytesOver` bytes past the end of the file
    kRefused,              // refused for another reason
    kPastTable,            // lies past the records a frame table holds
    kEndBeyondSeek,        // ends beyond what the kernel can seek to
};

struct WalkedRecord {
    uint64_t offset = 0;
    uint32_t headerBytes = 0;  // of the 16, as many as the file holds
    FrameHeader header{};
    uint32_t chunksRead = 0;         // the chunks read whole before any fault
    Result result = RESULT_SUCCESS;  // what the reader gives for the record
    RecordFault fault = RecordFault::kNone;
    // For a chunk fault: its number (from 1) and, when its header was read, the header.
    uint32_t chunk = 0;
    ChunkHeader chunkHeader{};
    bool chunkHeaderRead = false;
    uint64_t bytesOver = 0;
    // The end of the file is the cause of the fault (the file is truncated).
    bool truncated = false;
    // Accepted, though the file ends inside the padding behind its last chunk.
    bool paddingCut = false;

    bool ok() const { return fault == RecordFault::kNone; }
    bool aboutAChunk() const { return chunk != 0; }
};

WalkedRecord WalkRecord(const RecordReader& reader, uint64_t offset);

// The file's pages and its closing frame, one record after another at the offsets the frame
// table learns, as the module's loads and edits find them; each record read for its chunks as
// WalkRecord reads it. The first record the table refuses is described, and ends the walk.
class FrameRecords {
  public:
    FrameRecords(const FlicHeader& header, const RecordReader& reader);
    // A table for the header's pages and the closing frame, or as many of them as a table holds
    // (a header that counts more pages than the format allows is listed that far).
    Result Begin();
    // The index of the record that Next gives, and where it starts.
    uint32_t index() const { return table_.known(); }
    uint64_t offset() const { return table_.Offset(table_.known()); }
    // The record at offset(), learnt by the table; its fault is kNone when the table took it.
    WalkedRecord Next();
    // Learns the records up to `count` without describing them, many a read, stopping before
    // the first one the table cannot learn (or whose header the file cannot hold): a walk that
    // only looks for damage goes on from there with Next.
    void LearnAhead(uint32_t count);

  private:
    const FlicHeader& header_;
    const RecordReader& reader_;
    FrameTable table_;
};
