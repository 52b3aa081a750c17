// Replaying frame records onto a decoding state: the records and chunks as the record reader
// gives them, the palette chunks, and the hand-over of image chunks to their decoders.
#include "decode/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "decode/chunk_decoders.h"

namespace {

constexpr int32_t kPaletteEntries = 256;

// One chunk payload at a time, in a block that grows to the largest payload met and is reused.
class PayloadBuffer {
  public:
    PayloadBuffer() = default;
    ~PayloadBuffer() {
        if (data_ != nullptr) KernelFree(data_);
    }
    PayloadBuffer(const PayloadBuffer&) = delete;
    PayloadBuffer& operator=(const PayloadBuffer&) = delete;

    Result Read(const RecordReader& reader, const ChunkSpan& chunk, Payload* out) {
        const uint32_t size = chunk.PayloadSize();
        if (size > capacity_) {
            if (data_ != nullptr) KernelFree(data_);
            capacity_ = 0;
            data_ = static_cast<uint8_t*>(KernelAlloc(size));
            if (data_ == nullptr) return RESULT_NO_MEMORY;
            capacity_ = size;
        }
        if (size != 0) {
            const Result r = reader.ReadAt(chunk.payload, data_, size);
            if (r != RESULT_SUCCESS) return r;
        }
        *out = Payload(data_, size);
        return RESULT_SUCCESS;
    }

  private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
};

enum class ChunkUse { kPalette, kImage, kPassOver };

struct ChunkKind {
    uint16_t type;
    ChunkUse use;
};

// Any other type is refused.
constexpr ChunkKind kChunkKinds[] = {
    {CHUNK_COLOR_256, ChunkUse::kPalette},
    {CHUNK_COLOR_64, ChunkUse::kPalette},
    {CHUNK_DELTA_FLC, ChunkUse::kImage},
    {CHUNK_DELTA_FLI, ChunkUse::kImage},
    {CHUNK_BLACK, ChunkUse::kImage},
    {CHUNK_BYTE_RUN, ChunkUse::kImage},
    {CHUNK_FLI_COPY, ChunkUse::kImage},
    // The postage stamp is for thumbnails only; the picture of the frame is elsewhere.
    {CHUNK_PSTAMP, ChunkUse::kPassOver},
};

const ChunkKind* FindKind(uint16_t type) {
    for (const ChunkKind& k : kChunkKinds) {
        if (k.type == type) return &k;
    }
    return nullptr;
}

class FrameReplay {
  public:
    FrameReplay(const FlicHeader& header, FlicDecodeState* state, DamageSink* sink)
        : header_(header), state_(state), sink_(sink) {}

    Result Begin(int32_t file) { return reader_.Begin(file); }
    void Begin(const RecordReader& reader) { reader_ = reader; }

    // Applies the record at `offset` (frame `frame`); `images` false applies its palette chunks
    // only. `next` receives where the next record starts.
    Result Apply(uint32_t frame, uint64_t offset, bool images, uint64_t* next) {
        RecordSpan record;
        const Result r = reader_.ReadRecord(offset, &record);
        if (r != RESULT_SUCCESS) return r;
        *next = NextRecordOffset(record);
        return Apply(frame, record, images);
    }

    // The same for a record that the reader has just accepted.
    Result Apply(uint32_t frame, const RecordSpan& record, bool images) {
        // Records of other types (a prefix among them) are passed over by their size.
        if (record.header.type != FRAME_TYPE) return RESULT_SUCCESS;
        Result r = RESULT_SUCCESS;
        uint64_t at = record.offset + kFrameHeaderSize;
        for (uint32_t c = 0; c < record.header.chunks; ++c) {
            ChunkSpan chunk;
            r = reader_.ReadChunk(record, at, &chunk);
            if (r != RESULT_SUCCESS) return r;
            at = chunk.end;
            const ChunkKind* kind = FindKind(chunk.header.type);
            if (kind == nullptr) return RESULT_BAD_FORMAT;
            if (kind->use == ChunkUse::kPassOver) continue;
            if (kind->use == ChunkUse::kImage && !images) continue;
            Payload payload(nullptr, 0);
            r = buffer_.Read(reader_, chunk, &payload);
            if (r != RESULT_SUCCESS) return r;
            if (kind->use == ChunkUse::kPalette) {
                r = ApplyPalette(chunk.header.type, payload, images);
            } else {
                r = ApplyImage(frame, chunk, payload);
            }
            if (r != RESULT_SUCCESS) return r;
        }
        return RESULT_SUCCESS;
    }

    // Palette chunks applied without images leave the handle to be made once, here.
    Result FinishPalette() {
        if (!handleOwed_) return RESULT_SUCCESS;
        handleOwed_ = false;
        return MakeHandle();
    }

  private:
    // The state's table changes only when the whole chunk was read; the handle replaced in the
    // canvas is not released, since the host's bitmap may already hold it.
    Result ApplyPalette(uint16_t type, Payload& payload, bool makeHandle) {
        uint16_t packets = 0;
        Result r = payload.U16(&packets);
        if (r != RESULT_SUCCESS) return r;
        uint8_t work[kPaletteBytes];
        std::memcpy(work, state_->palette, sizeof(work));
        r = type == CHUNK_COLOR_256 ? DecodeColor256(payload, work, packets)
                                    : DecodeColor64(payload, work, packets);
        if (r != RESULT_SUCCESS) return r;
        std::memcpy(state_->palette, work, sizeof(work));
        if (!makeHandle) {
            handleOwed_ = true;
            return RESULT_SUCCESS;
        }
        handleOwed_ = false;
        return MakeHandle();
    }

    Result MakeHandle() {
        uint32_t handle = 0;
        const Result r = BuildPalette(state_->palette, &handle, kPaletteEntries);
        if (r != RESULT_SUCCESS) return r;
        state_->canvas.palette = handle;
        return RESULT_SUCCESS;
    }

    Result ApplyImage(uint32_t frame, const ChunkSpan& chunk, Payload& payload) {
        ChunkDamage damage;
        ChunkDamage* counted = sink_ != nullptr ? &damage : nullptr;
        BitmapRecord* canvas = &state_->canvas;
        Result r = RESULT_SUCCESS;
        switch (chunk.header.type) {
            case CHUNK_DELTA_FLC:
                r = DecodeDeltaFlc(header_, canvas, payload, counted);
                break;
            case CHUNK_DELTA_FLI:
                r = DecodeDeltaFli(header_, canvas, payload, counted);
                break;
            case CHUNK_BLACK:
                r = DecodeBlack(header_, canvas);
                break;
            case CHUNK_BYTE_RUN:
                r = DecodeByteRun(header_.width, header_.height, canvas, payload, counted);
                break;
            default:
                r = DecodeFliCopy(header_.width, header_.height, canvas, payload);
                break;
        }
        if (counted != nullptr && (damage.rowsPastWidth != 0 || damage.linesPastPicture != 0)) {
            sink_->ChunkDamaged(frame, chunk, damage);
        }
        return r;
    }

    const FlicHeader& header_;
    FlicDecodeState* state_;
    DamageSink* sink_;
    RecordReader reader_;
    PayloadBuffer buffer_;
    bool handleOwed_ = false;
};

// Makes the index describe the file as it is now: one whose length or header differs is another
// file (or the same one edited), learnt again from its first record.
Result MatchIndex(const FlicHeader& header, const RecordReader& reader, FrameIndex* index) {
    const uint32_t first = FirstFrameOffset(header);
    const auto length = static_cast<uint32_t>(reader.fileLength());
    if (index->capacity != 0 && SameLengthAndHeader(index->check, length, header)) {
        return RESULT_SUCCESS;
    }
    ReleaseFrameIndex(index);
    const uint32_t capacity = header.frames + 1u;
    index->offsets = static_cast<uint32_t*>(KernelAlloc(capacity * sizeof(uint32_t)));
    index->fullPicture = static_cast<uint8_t*>(KernelAlloc(capacity));
    if (index->offsets == nullptr || index->fullPicture == nullptr) {
        ReleaseFrameIndex(index);
        return RESULT_NO_MEMORY;
    }
    index->capacity = capacity;
    index->offsets[0] = first;
    index->check.length = length;
    std::memcpy(&index->check.header, &header, sizeof(header));
    index->check.from = first;
    index->check.to = first;
    return RESULT_SUCCESS;
}

// Walks the records the index does not know yet, up to record `count` - 1; `last` receives the
// last record walked, so that a step of one frame reads its header once.
Result LearnRecords(const RecordReader& reader, uint32_t count, FrameIndex* index,
                    RecordSpan* last) {
    while (index->known < count) {
        const uint32_t k = index->known;
        RecordSpan& record = *last;
        const Result r = reader.ReadRecord(index->offsets[k], &record);
        if (r != RESULT_SUCCESS) return r;
        const uint64_t next = NextRecordOffset(record);
        if (next > kMaxFileOffset) return RESULT_BAD_FORMAT;
        index->fullPicture[k] = HoldsFullPicture(record) ? 1 : 0;
        index->offsets[k + 1] = static_cast<uint32_t>(next);
        index->known = k + 1;
    }
    return RESULT_SUCCESS;
}

}  // namespace

void RestartState(FlicDecodeState* state) {
    KernelClearBitmap(&state->canvas);
    std::memset(state->palette, 0, sizeof(state->palette));
    state->canvas.palette = 0;
}

Result DecodeFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state, uint16_t count,
                    uint16_t start, DamageSink* sink) {
    if (start == 0) RestartState(state);
    uint32_t first = 0;
    Result r = FindFrameOffset(start, &first, header, file);
    if (r != RESULT_SUCCESS) return r;
    FrameReplay replay(header, state, sink);
    r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // Every record counts as one frame, whatever its type; each starts where the one before it
    // ends by its size, as the frame walk has it.
    uint64_t at = first;
    for (uint32_t f = 0; f < count; ++f) {
        r = replay.Apply(start + f, at, true, &at);
        if (r != RESULT_SUCCESS) return r;
    }
    state->framesApplied = static_cast<uint16_t>(start + count);
    return RESULT_SUCCESS;
}

Result DecodeRecordAt(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                      uint32_t frame, uint64_t offset, DamageSink* sink) {
    FrameReplay replay(header, state, sink);
    const Result r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    uint64_t next = 0;
    return replay.Apply(frame, offset, true, &next);
}

Result DecodeToPage(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                    FrameIndex* index, uint16_t target) {
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    r = MatchIndex(header, reader, index);
    if (r != RESULT_SUCCESS) return r;
    // Frames and framesApplied compare as 16-bit signed numbers.
    bool forward = index->canvasTrusted &&
                   static_cast<int16_t>(target) > static_cast<int16_t>(state->framesApplied);
    if (forward) {
        bool same = false;
        r = CheckFileUnchanged(file, index->check.length, header, index->check, &same);
        if (r != RESULT_SUCCESS) return r;
        if (!same) {
            // Rewritten in place: neither the canvas nor the offsets learnt are to be trusted.
            ReleaseFrameIndex(index);
            r = MatchIndex(header, reader, index);
            if (r != RESULT_SUCCESS) return r;
            forward = false;
        }
    }
    const uint32_t from = forward ? state->framesApplied : 0;
    const uint32_t knownBefore = index->known;
    RecordSpan last;
    r = LearnRecords(reader, target, index, &last);
    if (r != RESULT_SUCCESS) return r;

    // The last frame from which the picture can be rebuilt alone; before it only the palette
    // chunks matter.
    uint32_t key = from;
    for (uint32_t k = target; k > from; --k) {
        if (index->fullPicture[k - 1] != 0) {
            key = k - 1;
            break;
        }
    }
    if (!forward) {
        const bool painted = key < target && index->fullPicture[key] != 0;
        if (painted) {
            std::memset(state->palette, 0, sizeof(state->palette));
            state->canvas.palette = 0;
        } else {
            RestartState(state);
        }
    }
    index->canvasTrusted = false;
    FrameReplay replay(header, state, nullptr);
    replay.Begin(reader);
    uint64_t next = 0;
    for (uint32_t k = from; k < key; ++k) {
        r = replay.Apply(k, index->offsets[k], false, &next);
        if (r != RESULT_SUCCESS) return r;
    }
    r = replay.FinishPalette();
    if (r != RESULT_SUCCESS) return r;
    for (uint32_t k = key; k < target; ++k) {
        const bool justWalked = k + 1 == target && knownBefore < target;
        r = justWalked ? replay.Apply(k, last, true)
                       : replay.Apply(k, index->offsets[k], true, &next);
        if (r != RESULT_SUCCESS) return r;
    }
    // The record that made the page, as the next step forward will check it.
    if (target > 0) {
        const uint32_t length = index->check.length;
        const uint32_t end = std::min(index->offsets[target], length);
        r = TakeFileCheck(file, length, header, std::min(index->offsets[target - 1], end), end,
                          &index->check);
        if (r != RESULT_SUCCESS) return r;
    }
    state->framesApplied = target;
    index->canvasTrusted = true;
    return RESULT_SUCCESS;
}
