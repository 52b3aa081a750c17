// A file's records as the module's own record reader sees them, with what is wrong with each
// one it refuses, for the tool's listing and its check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/frame_table.h"
#include "container/record_reader.h"

struct WalkedRecord {
    uint64_t offset = 0;
    uint32_t headerBytes = 0;  // of the 16, as many as the file holds
    FrameHeader header{};
    std::vector<ChunkSpan> chunks;   // the chunks read before any problem
    Result result = RESULT_SUCCESS;  // what the reader gives for the record
    // Empty when the reader accepts the record; else in words, and whether the end of the file
    // is the cause (the file is truncated).
    std::string problem;
    bool truncated = false;
    // Accepted, though the file ends inside the padding behind its last chunk.
    bool paddingCut = false;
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
    // The record at offset(), learnt by the table; its problem is empty when the table took it.
    WalkedRecord Next();

  private:
    const FlicHeader& header_;
    const RecordReader& reader_;
    FrameTable table_;
};
std::string ChunkTypeName(uint16_t type);
std::string RecordTypeName(uint16_t type);

// What is wrong with the file's frame table as the check walks it: a header that cannot be
// read, a record the reader refuses or that runs past the end of the file, fewer records than
// the header counts. Empty when every record lies inside the file (a last record whose padding
// the file cuts off is accepted, as the reader and the check accept it).
std::string FrameTableDamage(const std::string& path);
