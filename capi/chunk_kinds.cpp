// The chunk types a file's frames hold, walked with the record reader as flic info walks them.
#include <algorithm>
#include <vector>

#include "capi/reader.h"
#include "capi/results.h"
#include "container/chunk_names.h"
#include "container/record_reader.h"

namespace {

// Kinds stay in the order their types first appear, one entry for each type: chunks of types 7,
// 15, 7 give {7, 2} then {15, 1}. The search is linear.
void Count(std::vector<flic_chunk_kind>* kinds, uint32_t type) {
    auto it = std::find_if(kinds->begin(), kinds->end(),
                           [type](const flic_chunk_kind& k) { return k.type == type; });
    if (it == kinds->end()) {
        kinds->push_back({type, 1});
    } else {
        ++it->count;
    }
}

// The chunks the reader accepts in the frame record at `offset`, up to the first it refuses.
void CountChunksBeforeRefusal(const RecordReader& reader, uint64_t offset,
                              std::vector<flic_chunk_kind>* kinds) {
    FrameHeader header{};
    // ReadRecord has refused this record, so its header is read again here directly. A header cut
    // off by the file's end, a size smaller than the header itself or another record type adds
    // nothing to the counts.
    if (offset + kFrameHeaderSize > reader.fileLength() ||
        reader.ReadAt(offset, &header, kFrameHeaderSize) != RESULT_SUCCESS ||
        header.size < kFrameHeaderSize || header.type != FRAME_TYPE) {
        return;
    }
    RecordSpan raw;
    raw.offset = offset;
    // The end is what the header claims, not checked against the file's length; the loop leaves it
    // to ReadChunk to refuse a chunk.
    raw.end = offset + header.size;
    raw.header = header;
    uint64_t at = offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < header.chunks; ++c) {
        ChunkSpan chunk;
        if (reader.ReadChunk(raw, at, &chunk) != RESULT_SUCCESS) return;
        Count(kinds, chunk.header.type);
        at = chunk.end;
    }
}

Result Walk(const flic_reader& source, std::vector<flic_chunk_kind>* kinds) {
    RecordReader reader;
    Result r = reader.Begin(source.file);
    if (r != RESULT_SUCCESS) return r;
    uint64_t offset = FirstFrameOffset(source.header);
    // The bound is inclusive, so a header of 10 frames allows 11 records, which leaves room for
    // the closing frame. Records of other types use up a turn too.
    for (uint32_t frame = 0; frame <= source.header.frames && offset < reader.fileLength();
         ++frame) {
        RecordSpan record;
        // A refused record ends the walk but is not an error: the caller still gets success and
        // the kinds counted so far.
        if (reader.ReadRecord(offset, &record) != RESULT_SUCCESS) {
            CountChunksBeforeRefusal(reader, offset, kinds);
            break;
        }
        if (record.header.type == FRAME_TYPE) {
            r = reader.ForEachChunk(record, [&](const ChunkSpan& chunk) {
                Count(kinds, chunk.header.type);
                return true;
            });
            if (r != RESULT_SUCCESS) return r;
        }
        offset = NextRecordOffset(record);
    }
    return RESULT_SUCCESS;
}

}  // namespace

// The count set is the number of kinds found, not copied: 5 kinds with a capacity of 3 copy the
// first 3 and set 5. Null kinds with capacity 0 therefore asks for the size needed.
extern "C" FLIC_API flic_result flic_chunk_kinds(flic_reader* reader, flic_chunk_kind* kinds,
                                                 size_t capacity, size_t* count) {
    if (reader == nullptr || count == nullptr || (kinds == nullptr && capacity != 0)) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    // Growing the vector can throw, and no exception may cross the C boundary.
    try {
        std::vector<flic_chunk_kind> found;
        const Result r = Walk(*reader, &found);
        if (r != RESULT_SUCCESS) return FromCore(r);
        std::copy_n(found.begin(), std::min(capacity, found.size()), kinds);
        *count = found.size();
    } catch (...) {
        return FLIC_ERROR_NO_MEMORY;
    }
    return FLIC_OK;
}

extern "C" FLIC_API const char* flic_chunk_name(uint32_t type) {
    // The cast alone would drop the high bits, and 0x1000F would be named as type 15.
    return type > UINT16_MAX ? nullptr : KnownChunkName(static_cast<uint16_t>(type));
}
