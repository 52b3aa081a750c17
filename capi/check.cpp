// The damage report: every record walked with the record reader and decoded on a canvas of its
// own, noting what decoding passed over, the records the reader refuses and missing records.
#include <algorithm>
#include <vector>

#include "capi/reader.h"
#include "capi/results.h"
#include "container/owners.h"
#include "container/record_reader.h"
#include "decode/frames.h"

namespace {

class Findings : public DamageSink {
  public:
    void ChunkDamaged(uint32_t frame, const ChunkSpan& chunk, const ChunkDamage& damage) override {
        if (damage.rowsPastWidth != 0) {
            Add(FLIC_DAMAGE_PAST_ROW, frame, chunk, damage.rowsPastWidth, damage.firstRowPastWidth);
        }
        if (damage.linesPastPicture != 0) {
            Add(FLIC_DAMAGE_PAST_PICTURE, frame, chunk, damage.linesPastPicture,
                damage.firstLinePastPicture);
        }
    }
    void Add(const flic_damage& d) { list_.push_back(d); }
    const std::vector<flic_damage>& list() const { return list_; }

  private:
    void Add(flic_damage_kind kind, uint32_t frame, const ChunkSpan& chunk, uint32_t count,
             uint32_t row) {
        flic_damage d{};
        d.kind = kind;
        d.frame = frame;
        d.offset = chunk.offset;
        d.chunk_type = chunk.header.type;
        d.count = count;
        d.row = row;
        list_.push_back(d);
    }

    std::vector<flic_damage> list_;
};

// The number (from 1) of the first chunk the reader refuses in the record at `offset`, or 0
// when it is the record itself.
uint32_t RefusedChunk(const RecordReader& reader, uint64_t offset) {
    FrameHeader header{};
    if (offset + kFrameHeaderSize > reader.fileLength() ||
        reader.ReadAt(offset, &header, kFrameHeaderSize) != RESULT_SUCCESS ||
        header.size < kFrameHeaderSize || header.type != FRAME_TYPE) {
        return 0;
    }
    RecordSpan raw;
    raw.offset = offset;
    raw.end = offset + header.size;
    raw.header = header;
    uint64_t at = offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < header.chunks; ++c) {
        ChunkSpan chunk;
        if (reader.ReadChunk(raw, at, &chunk) != RESULT_SUCCESS) return c + 1;
        at = chunk.end;
    }
    return 0;
}

Result Walk(const flic_reader& source, Findings* findings, uint32_t* notes) {
    const FlicHeader& header = source.header;
    RecordReader reader;
    Result r = reader.Begin(source.file);
    if (r != RESULT_SUCCESS) return r;
    ScratchState state;
    r = state.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;

    uint64_t offset = FirstFrameOffset(header);
    bool decodable = true;  // every record before this one decoded
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        flic_damage d{};
        d.frame = frame;
        d.offset = offset;
        if (offset >= reader.fileLength()) {
            if (frame == header.frames) {
                *notes |= FLIC_NOTE_NO_CLOSING_FRAME;
            } else {
                d.kind = FLIC_DAMAGE_MISSING_RECORDS;
                d.count = frame;
                findings->Add(d);
            }
            break;
        }
        RecordSpan record;
        r = reader.ReadRecord(offset, &record);
        if (r != RESULT_SUCCESS) {
            d.kind = FLIC_DAMAGE_BAD_RECORD;
            d.code = FromCore(r);
            d.chunk = RefusedChunk(reader, offset);
            findings->Add(d);
            break;
        }
        if (record.end > reader.fileLength()) *notes |= FLIC_NOTE_PADDING_CUT;
        if (decodable) {
            r = DecodeRecordAt(header, source.file, state.get(), frame, offset, findings);
            if (r != RESULT_SUCCESS) {
                d.kind = FLIC_DAMAGE_UNDECODABLE;
                d.code = FromCore(r);
                findings->Add(d);
                decodable = false;
            }
        }
        offset = NextRecordOffset(record);
    }
    return RESULT_SUCCESS;
}

}  // namespace

extern "C" FLIC_API flic_result flic_check(flic_reader* reader, flic_damage* damage,
                                           size_t capacity, size_t* count, uint32_t* notes) {
    if (reader == nullptr || count == nullptr || (damage == nullptr && capacity != 0)) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    uint32_t found = 0;
    try {
        Findings findings;
        const Result r = Walk(*reader, &findings, &found);
        if (r != RESULT_SUCCESS) return FromCore(r);
        const std::vector<flic_damage>& list = findings.list();
        std::copy_n(list.begin(), std::min(capacity, list.size()), damage);
        *count = list.size();
    } catch (...) {
        return FLIC_ERROR_NO_MEMORY;
    }
    if (notes != nullptr) *notes = found;
    return FLIC_OK;
}
