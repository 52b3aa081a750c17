#include "decode/frame_replay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decode/chunk_decoders.h"
#include "decode/palette_chunks.h"

namespace {

// Records up to this size are read whole even when only their palette chunks are wanted: one
// read costs less than one for each chunk header.
constexpr uint32_t kSmallRecordBytes = 16 * 1024;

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

}  // namespace

void FrameReplay::HoldRecords(const uint8_t* bytes, uint64_t at, uint32_t count) {
    block_ = bytes;
    blockAt_ = at;
    blockBytes_ = count;
    inBlock_ = nullptr;
}

Result FrameReplay::Apply(uint32_t frame, uint64_t offset, bool images, uint64_t* next,
                          uint32_t size) {
    RecordSpan record;
    // For its palette chunks alone a record of known size is read whole when it is small;
    // of a large one (a complete picture, mostly) only the headers and palettes are read.
    const bool whole = images || (size != 0 && size <= kSmallRecordBytes);
    Result r = whole ? Load(offset, size, &record) : reader_.ReadRecord(offset, &record);
    if (r != RESULT_SUCCESS) return r;
    *next = NextRecordOffset(record);
    frame_ = frame;
    if (!whole) return ApplyPalettes(record);
    return ApplyLoaded(frame, record, images);
}

bool FrameReplay::CanLoadAfter(const FileCheck& kept, uint64_t offset, uint32_t size) const {
    return size != 0 && kept.from <= kept.to && kept.to == offset && offset >= kFlicHeaderSize &&
           offset < reader_.fileLength();
}

Result FrameReplay::LoadAfter(uint64_t offset, uint32_t size, const FileCheck* kept, bool* same,
                              RecordSpan* record) {
    loaded_ = 0;
    skip_ = 0;
    inBlock_ = nullptr;
    loadedAt_ = offset;
    const uint64_t length = reader_.fileLength();
    uint32_t count = 0;
    uint32_t before = 0;
    if (kept != nullptr) {
        if (!CanLoadAfter(*kept, offset, size)) return RESULT_BAD_FORMAT;
        before = kept->to - kept->from;
    }
    if (size == 0) {
        FrameHeader head{};
        // The reader's own checks say what a record that cannot be read is.
        if (offset < kFlicHeaderSize || offset + kFrameHeaderSize > length) {
            return reader_.ReadRecord(offset, record);
        }
        Result r = reader_.ReadAt(offset, &head, kFrameHeaderSize);
        if (r != RESULT_SUCCESS) return r;
        // Another record type, or a frame without chunks, has nothing more to read.
        const bool more =
            head.type == FRAME_TYPE && head.chunks != 0 && head.size > kFrameHeaderSize;
        count = more ? BytesOf(offset, head.size, length) : kFrameHeaderSize;
        r = record_->Reserve(count);
        if (r != RESULT_SUCCESS) return r;
        std::memcpy(record_->data(), &head, kFrameHeaderSize);
        if (count > kFrameHeaderSize) {
            r = reader_.ReadAt(offset + kFrameHeaderSize, record_->data() + kFrameHeaderSize,
                               count - kFrameHeaderSize);
            if (r != RESULT_SUCCESS) return r;
        }
    } else {
        if (offset < kFlicHeaderSize || offset >= length) return reader_.ReadRecord(offset, record);
        count = BytesOf(offset, size, length);
        // A record that a read of many records brought in is taken from there.
        if (kept == nullptr && block_ != nullptr && offset >= blockAt_ &&
            offset - blockAt_ + count <= blockBytes_) {
            inBlock_ = block_ + (offset - blockAt_);
            const Result r = reader_.ParseRecord(offset, inBlock_, count, record);
            if (r != RESULT_SUCCESS) return r;
            loaded_ = count;
            return RESULT_SUCCESS;
        }
        Result r = record_->Reserve(before + count);
        if (r != RESULT_SUCCESS) return r;
        r = reader_.ReadAt(offset - before, record_->data(), before + count);
        if (r != RESULT_SUCCESS) return r;
        if (kept != nullptr && !SameAsKept(*kept, same)) return RESULT_SUCCESS;
        skip_ = before;
    }
    const Result r = reader_.ParseRecord(offset, bytes(), count, record);
    if (r != RESULT_SUCCESS) return r;
    loaded_ = count;
    return RESULT_SUCCESS;
}

void FrameReplay::HashLoaded(uint64_t offset, uint32_t count, ContentHash* hash,
                             uint32_t* added) const {
    *added = 0;
    if (loaded_ == 0 || loadedAt_ != offset) return;
    *added = std::min(loaded_, count);
    hash->Add(bytes(), *added);
}

Result FrameReplay::ApplyLoaded(uint32_t frame, const RecordSpan& record, bool images) {
    // Records of other types (a prefix among them) are passed over by their size.
    if (record.header.type != FRAME_TYPE) return RESULT_SUCCESS;
    const uint8_t* bytes = this->bytes();
    Result r = RESULT_SUCCESS;
    uint64_t at = record.offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < record.header.chunks; ++c) {
        ChunkSpan chunk;
        r = reader_.ParseChunk(record, at, bytes, loaded_, &chunk);
        if (r != RESULT_SUCCESS) return r;
        at = chunk.end;
        const ChunkKind* kind = FindKind(chunk.header.type);
        if (kind == nullptr) {
            r = PassOver(frame, chunk, RESULT_BAD_FORMAT);
            if (r != RESULT_SUCCESS) return r;
            continue;
        }
        if (kind->use == ChunkUse::kPassOver) continue;
        if (kind->use == ChunkUse::kImage && !images) continue;
        Payload payload(bytes + (chunk.payload - record.offset), chunk.PayloadSize());
        r = kind->use == ChunkUse::kPalette ? ApplyPalette(chunk.header.type, payload, images)
                                            : ApplyImage(frame, chunk, payload);
        if (r != RESULT_SUCCESS) r = PassOver(frame, chunk, r);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result FrameReplay::FinishPalette() {
    if (!handleOwed_) return RESULT_SUCCESS;
    handleOwed_ = false;
    return MakeHandle();
}

// A chunk the strict rule refuses with `code`: the lenient rule passes it over and says so.
// Only the file's faults are passed over (an unknown type, a payload that ends early), not
// the kernel's (no memory, a row it does not take).
Result FrameReplay::PassOver(uint32_t frame, const ChunkSpan& chunk, Result code) {
    if (rule_ != ChunkRule::kLenient || (code != RESULT_BAD_FORMAT && code != RESULT_READ_FAILED)) {
        return code;
    }
    if (sink_ != nullptr) sink_->ChunkPassedOver(frame, chunk, code);
    return RESULT_SUCCESS;
}

// The bytes of the record the last Load read, after any read in front of it.
const uint8_t* FrameReplay::bytes() const {
    return inBlock_ != nullptr ? inBlock_ : record_->data() + skip_;
}

// Whether the bytes in front of the record, first in the block, hash as `kept` says.
bool FrameReplay::SameAsKept(const FileCheck& kept, bool* same) const {
    ContentHash hash;
    hash.Add(record_->data(), kept.to - kept.from);
    *same = hash.Value() == kept.hash;
    return *same;
}

// What the file holds of a record of `size` bytes at `offset` (the file may end inside the
// padding of its last record; the reader's checks then decide).
uint32_t FrameReplay::BytesOf(uint64_t offset, uint32_t size, uint64_t length) {
    const uint64_t left = length > offset ? length - offset : 0;
    return static_cast<uint32_t>(size < left ? size : left);
}

// The palette chunks of a record whose images a later frame paints over: only their
// payloads are read.
Result FrameReplay::ApplyPalettes(const RecordSpan& record) {
    loaded_ = 0;  // the block holds payloads from here on
    skip_ = 0;
    inBlock_ = nullptr;
    if (record.header.type != FRAME_TYPE) return RESULT_SUCCESS;
    Result r = RESULT_SUCCESS;
    uint64_t at = record.offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < record.header.chunks; ++c) {
        ChunkSpan chunk;
        r = reader_.ReadChunk(record, at, &chunk);
        if (r != RESULT_SUCCESS) return r;
        at = chunk.end;
        const ChunkKind* kind = FindKind(chunk.header.type);
        if (kind == nullptr) {
            r = PassOver(frame_, chunk, RESULT_BAD_FORMAT);
            if (r != RESULT_SUCCESS) return r;
            continue;
        }
        if (kind->use != ChunkUse::kPalette) continue;
        const uint32_t size = chunk.PayloadSize();
        r = record_->Reserve(size);
        if (r != RESULT_SUCCESS) return r;
        if (size != 0) {
            r = reader_.ReadAt(chunk.payload, record_->data(), size);
            if (r != RESULT_SUCCESS) return r;
        }
        Payload payload(record_->data(), size);
        r = ApplyPalette(chunk.header.type, payload, false);
        if (r != RESULT_SUCCESS) r = PassOver(frame_, chunk, r);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

// The state's table changes only when the whole chunk was read; the handle replaced in the
// canvas is not released, since the host's bitmap may already hold it.
Result FrameReplay::ApplyPalette(uint16_t type, Payload& payload, bool makeHandle) {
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

Result FrameReplay::MakeHandle() {
    uint32_t handle = 0;
    const Result r = BuildPalette(state_->palette, &handle, static_cast<int32_t>(kPaletteColours));
    if (r != RESULT_SUCCESS) return r;
    state_->canvas.palette = handle;
    return RESULT_SUCCESS;
}

Result FrameReplay::ApplyImage(uint32_t frame, const ChunkSpan& chunk, Payload& payload) {
    ChunkDamage damage;
    ChunkDamage* counted = sink_ != nullptr ? &damage : nullptr;
    BitmapRecord* canvas = &state_->canvas;
    Result r = row_->Reserve(header_.width);
    if (r != RESULT_SUCCESS) return r;
    uint8_t* row = row_->data();
    switch (chunk.header.type) {
        case CHUNK_DELTA_FLC:
            r = DecodeDeltaFlc(header_, canvas, payload, counted, row);
            break;
        case CHUNK_DELTA_FLI:
            r = DecodeDeltaFli(header_, canvas, payload, counted, row);
            break;
        case CHUNK_BLACK:
            r = DecodeBlack(header_, canvas, row);
            break;
        case CHUNK_BYTE_RUN:
            r = DecodeByteRun(header_.width, header_.height, canvas, payload, counted, row);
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
