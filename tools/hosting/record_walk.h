// The records of a file as the format core walks them, in the tool's words: the names of record
// and chunk types, what is wrong with a record the reader refuses, and the frame table's damage
// that refuses an edit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container/record_walk.h"

std::string ChunkTypeName(uint16_t type);
std::string RecordTypeName(uint16_t type);

// What is wrong with a record the walk refused, in words ("has size 3, less than its own 16-byte
// header", "chunk 2 of 3 (BYTE_RUN, size 900) runs 12 bytes past its record"); empty for a
// record the reader accepts.
std::string RecordProblem(const WalkedRecord& walked);

// The chunks of a walked frame record, those read before any fault.
std::vector<ChunkSpan> WalkedChunks(const RecordReader& reader, const WalkedRecord& walked);

// The pages and the closing frame, one record after another from the first frame as the frame
// table finds them, except that sound records are stepped over (and are no pages): `visit` gets
// each record whose 16 header bytes are whole and sized, and says whether to go on.
void WalkPagesAndSound(const RecordReader& reader, const FlicHeader& header,
                       const std::function<bool(const WalkedRecord&)>& visit);

// What is wrong with the file's frame table as the check walks it: a header that cannot be
// read, a record the reader refuses or that runs past the end of the file, fewer records than
// the header counts. Empty when every record lies inside the file (a last record whose padding
// the file cuts off is accepted, as the reader and the check accept it).
std::string FrameTableDamage(const std::string& path);
