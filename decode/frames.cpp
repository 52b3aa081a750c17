// Replaying frame records onto a decoding state: the records and chunks as the record reader
// gives them, the palette chunks, and the hand-over of image chunks to their decoders.
#include "decode/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "decode/chunk_decoders.h"

namespace {

// A block that grows to the largest size asked and is reused: the replay's own, or one that a
// decoding state keeps from load to load.
class GrowingBlock {
  public:
    GrowingBlock() : data_(&ownData_), capacity_(&ownCapacity_) {}
    GrowingBlock(uint8_t** data, uint32_t* capacity) : data_(data), capacity_(capacity) {}
    ~GrowingBlock() {
        if (ownData_ != nullptr) KernelFree(ownData_);
    }
    GrowingBlock(const GrowingBlock&) = delete;
    GrowingBlock& operator=(const GrowingBlock&) = delete;

    // Room for `size` bytes; what the block held is not kept when it grows.
    Result Reserve(uint32_t size) {
        if (size <= *capacity_ && *data_ != nullptr) return RESULT_SUCCESS;
        if (*data_ != nullptr) KernelFree(*data_);
        *capacity_ = 0;
        *data_ = static_cast<uint8_t*>(KernelAlloc(size == 0 ? 1 : size));
        if (*data_ == nullptr) return RESULT_NO_MEMORY;
        *capacity_ = size;
        return RESULT_SUCCESS;
    }
    uint8_t* data() const { return *data_; }

  private:
    uint8_t* ownData_ = nullptr;
    uint32_t ownCapacity_ = 0;
    uint8_t** data_;
    uint32_t* capacity_;
};

// Blocks a decoding state keeps for its loads.
struct KeptBlocks {
    uint8_t** record = nullptr;
    uint32_t* recordCapacity = nullptr;
    uint8_t** row = nullptr;
    uint32_t* rowCapacity = nullptr;
};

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

// An edit replays its frames from one read of many records where they are small: at most this
// many bytes a read.
constexpr uint32_t kReplayBlock = 1024 * 1024;

class FrameReplay {
  public:
    FrameReplay(const FlicHeader& header, FlicDecodeState* state, DamageSink* sink,
                const KeptBlocks& kept = KeptBlocks{}, ChunkRule rule = ChunkRule::kStrict)
        : header_(header), state_(state), sink_(sink), rule_(rule) {
        if (kept.record != nullptr)
            record_.emplace(kept.record, kept.recordCapacity);
        else
            record_.emplace();
        if (kept.row != nullptr)
            row_.emplace(kept.row, kept.rowCapacity);
        else
            row_.emplace();
    }

    Result Begin(int32_t file) { return reader_.Begin(file); }
    void Begin(const RecordReader& reader) { reader_ = reader; }
    const RecordReader& reader() const { return reader_; }

    // The bytes [at, at + count) of the file, read by the caller, hold the records that Load
    // reads next (a record that lies inside them whole is taken from there); null for none.
    void HoldRecords(const uint8_t* bytes, uint64_t at, uint32_t count) {
        block_ = bytes;
        blockAt_ = at;
        blockBytes_ = count;
        inBlock_ = nullptr;
    }

    // Applies the record at `offset` (frame `frame`); `images` false applies its palette chunks
    // only. `next` receives where the next record starts. `size`, when not 0, is the record's
    // size as the frame index learnt it.
    Result Apply(uint32_t frame, uint64_t offset, bool images, uint64_t* next, uint32_t size = 0) {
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

    // Reads the record at `offset` into memory with one read of the file (two when its size is
    // not known yet: its header, then the rest) and checks it as the record reader does.
    Result Load(uint64_t offset, uint32_t size, RecordSpan* record) {
        return LoadAfter(offset, size, nullptr, nullptr, record);
    }

    // Whether Load can read the bytes [kept.from, kept.to) together with the record of `size`
    // bytes at `offset`: they must end where the record starts, and the record's size must be
    // known, so that one read covers both.
    bool CanLoadAfter(const FileCheck& kept, uint64_t offset, uint32_t size) const {
        return size != 0 && kept.from <= kept.to && kept.to == offset &&
               offset >= kFlicHeaderSize && offset < reader_.fileLength();
    }

    // Load, with the bytes [kept.from, kept.to) just in front of the record read in the same
    // read and compared with the hash `kept` holds: `*same` tells the outcome. When they differ
    // the record is not parsed (nothing is said about it: the file is another one).
    Result LoadAfter(uint64_t offset, uint32_t size, const FileCheck* kept, bool* same,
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
            if (offset < kFlicHeaderSize || offset >= length)
                return reader_.ReadRecord(offset, record);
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

    // Adds the bytes of the record at `offset` that the last Load left in memory to `hash`, as
    // many as `count` at most; `*added` receives how many (0 when that record is not in memory).
    void HashLoaded(uint64_t offset, uint32_t count, ContentHash* hash, uint32_t* added) const {
        *added = 0;
        if (loaded_ == 0 || loadedAt_ != offset) return;
        *added = std::min(loaded_, count);
        hash->Add(bytes(), *added);
    }

    // Applies the chunks of the record that Load has just read; `images` false its palette
    // chunks only.
    Result ApplyLoaded(uint32_t frame, const RecordSpan& record, bool images = true) {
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

    // Palette chunks applied without images leave the handle to be made once, here.
    Result FinishPalette() {
        if (!handleOwed_) return RESULT_SUCCESS;
        handleOwed_ = false;
        return MakeHandle();
    }

  private:
    // A chunk the strict rule refuses with `code`: the lenient rule passes it over and says so.
    // Only the file's faults are passed over (an unknown type, a payload that ends early), not
    // the kernel's (no memory, a row it does not take).
    Result PassOver(uint32_t frame, const ChunkSpan& chunk, Result code) {
        if (rule_ != ChunkRule::kLenient ||
            (code != RESULT_BAD_FORMAT && code != RESULT_READ_FAILED)) {
            return code;
        }
        if (sink_ != nullptr) sink_->ChunkPassedOver(frame, chunk, code);
        return RESULT_SUCCESS;
    }

    // The bytes of the record the last Load read, after any read in front of it.
    const uint8_t* bytes() const {
        return inBlock_ != nullptr ? inBlock_ : record_->data() + skip_;
    }

    // Whether the bytes in front of the record, first in the block, hash as `kept` says.
    bool SameAsKept(const FileCheck& kept, bool* same) const {
        ContentHash hash;
        hash.Add(record_->data(), kept.to - kept.from);
        *same = hash.Value() == kept.hash;
        return *same;
    }

    // What the file holds of a record of `size` bytes at `offset` (the file may end inside the
    // padding of its last record; the reader's checks then decide).
    static uint32_t BytesOf(uint64_t offset, uint32_t size, uint64_t length) {
        const uint64_t left = length > offset ? length - offset : 0;
        return static_cast<uint32_t>(size < left ? size : left);
    }

    // The palette chunks of a record whose images a later frame paints over: only their
    // payloads are read.
    Result ApplyPalettes(const RecordSpan& record) {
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
        const Result r =
            BuildPalette(state_->palette, &handle, static_cast<int32_t>(kPaletteColours));
        if (r != RESULT_SUCCESS) return r;
        state_->canvas.palette = handle;
        return RESULT_SUCCESS;
    }

    Result ApplyImage(uint32_t frame, const ChunkSpan& chunk, Payload& payload) {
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

    const FlicHeader& header_;
    FlicDecodeState* state_;
    DamageSink* sink_;
    ChunkRule rule_;
    uint32_t frame_ = 0;  // the record Apply reads
    RecordReader reader_;
    std::optional<GrowingBlock> record_;
    std::optional<GrowingBlock> row_;
    uint32_t loaded_ = 0;  // bytes of the record in record_, from skip_ on
    uint32_t skip_ = 0;    // bytes in front of them, read with them
    // Records read together, of the file's bytes [blockAt_, blockAt_ + blockBytes_) (see
    // HoldRecords), and the record of the last Load among them.
    const uint8_t* block_ = nullptr;
    uint64_t blockAt_ = 0;
    uint32_t blockBytes_ = 0;
    const uint8_t* inBlock_ = nullptr;
    uint64_t loadedAt_ = 0;  // where that record starts
    bool handleOwed_ = false;
};

// Makes the index describe the file as it is now: one whose length or header differs is another
// file (or the same one edited), learnt again from its first record.
Result MatchIndex(const FlicHeader& header, const RecordReader& reader, FrameIndex* index) {
    const uint32_t first = FirstFrameOffset(header);
    const auto length = static_cast<uint32_t>(reader.fileLength());
    if (index->table.ready() && SameLengthAndHeader(index->check, length, header)) {
        return RESULT_SUCCESS;
    }
    ReleaseFrameIndex(index);
    const Result r = index->table.Reset(header, header.frames);
    if (r != RESULT_SUCCESS) return r;
    index->check.length = length;
    std::memcpy(&index->check.header, &header, sizeof(header));
    index->check.from = first;
    index->check.to = first;
    return RESULT_SUCCESS;
}

// Walks the records the index does not know yet, up to record `count` - 1. The last of them is
// read whole into the replay's memory (`last` receives it), since it is decoded next: a step of
// one frame reads its record once.
Result LearnRecords(const RecordReader& reader, uint32_t count, FrameTable* table,
                    FrameReplay* replay, RecordSpan* last) {
    if (table->known() >= count) return RESULT_SUCCESS;
    Result r = table->Learn(reader, count - 1);
    if (r != RESULT_SUCCESS) return r;
    r = replay->Load(table->Offset(count - 1), 0, last);
    if (r != RESULT_SUCCESS) return r;
    return table->Note(*last);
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

Result DecodeLearntFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                          const FrameTable& table, uint16_t count) {
    if (table.known() < count) return RESULT_BAD_FORMAT;
    RestartState(state);
    FrameReplay replay(header, state, nullptr);
    const Result r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // The records are read many at a time, a block of the file for the records it holds whole,
    // since every byte of them is decoded; without the block they are read one by one.
    const uint64_t length = replay.reader().fileLength();
    std::optional<KernelBlock> block;
    if (count > 1) block.emplace(kReplayBlock);
    uint64_t heldEnd = 0;
    for (uint32_t f = 0; f < count; ++f) {
        const uint64_t at = table.Offset(f);
        if (block && block->ok() && table.End(f) > heldEnd && at < length) {
            uint32_t last = f;
            while (last + 1 < count && table.End(last + 1) - at <= kReplayBlock) ++last;
            const uint64_t end = std::min<uint64_t>(table.End(last), length);
            replay.HoldRecords(nullptr, 0, 0);
            if (last > f && end - at <= kReplayBlock) {
                const Result read =
                    replay.reader().ReadAt(at, block->get(), static_cast<uint32_t>(end - at));
                if (read != RESULT_SUCCESS) return read;
                replay.HoldRecords(block->get(), at, static_cast<uint32_t>(end - at));
                heldEnd = table.End(last);
            }
        }
        uint64_t next = 0;
        const Result a = replay.Apply(f, at, true, &next, table.Size(f));
        if (a != RESULT_SUCCESS) return a;
    }
    state->framesApplied = count;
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

RecordDecoder::~RecordDecoder() {
    if (record_ != nullptr) KernelFree(record_);
    if (row_ != nullptr) KernelFree(row_);
}

Result RecordDecoder::Decode(uint32_t frame, uint64_t offset, uint32_t size) {
    FrameReplay replay(header_, state_, sink_,
                       KeptBlocks{&record_, &recordCapacity_, &row_, &rowCapacity_}, rule_);
    replay.Begin(reader_);
    uint64_t next = 0;
    return replay.Apply(frame, offset, true, &next, size);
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
    const KeptBlocks kept{&index->recordBytes, &index->recordCapacity, &index->rowBytes,
                          &index->rowCapacity};
    FrameReplay replay(header, state, nullptr, kept);
    replay.Begin(reader);
    RecordSpan first;
    RecordSpan last;
    // The record a step forward starts with, read together with the one the canvas was built
    // on when they lie side by side: one read checks the one and fetches the other.
    bool firstInMemory = false;
    if (forward) {
        bool same = false;
        const uint32_t a = state->framesApplied;
        const uint32_t size = index->table.known() > a ? index->table.Size(a) : 0;
        // Only a record the index knows the size of: the one read then covers both. One not
        // learnt yet is read in two (its header, then the rest), and the kept record is read
        // apart as before.
        const bool together = size != 0 &&
                              SameLengthAndHeader(index->check, index->check.length, header) &&
                              replay.CanLoadAfter(index->check, index->table.Offset(a), size);
        if (together) {
            // A read that fails is said; bytes that differ are no fault of the record after them.
            r = replay.LoadAfter(index->table.Offset(a), size, &index->check, &same, &first);
            if (r != RESULT_SUCCESS) return r;
            firstInMemory = same;
        } else {
            r = CheckFileUnchanged(file, index->check.length, header, index->check, &same);
            if (r != RESULT_SUCCESS) return r;
        }
        if (!same) {
            // Rewritten in place: neither the canvas nor the offsets learnt are to be trusted.
            ReleaseFrameIndex(index);
            r = MatchIndex(header, reader, index);
            if (r != RESULT_SUCCESS) return r;
            forward = false;
        }
    }
    const uint32_t from = forward ? state->framesApplied : 0;
    const uint32_t knownBefore = index->table.known();
    r = LearnRecords(reader, target, &index->table, &replay, &last);
    if (r != RESULT_SUCCESS) return r;
    // The first record of the step is still in memory when nothing was read after it.
    const bool firstHeld = firstInMemory && knownBefore >= target;

    // The last frame from which the picture can be rebuilt alone; before it only the palette
    // chunks matter.
    uint32_t key = from;
    for (uint32_t k = target; k > from; --k) {
        if (index->table.PaintsWhole(k - 1)) {
            key = k - 1;
            break;
        }
    }
    if (!forward) {
        const bool painted = key < target && index->table.PaintsWhole(key);
        if (painted) {
            std::memset(state->palette, 0, sizeof(state->palette));
            state->canvas.palette = 0;
        } else {
            RestartState(state);
        }
    }
    index->canvasTrusted = false;
    uint64_t next = 0;
    for (uint32_t k = from; k < key; ++k) {
        if (k == from && firstHeld) {
            r = replay.ApplyLoaded(k, first, false);
        } else {
            r = replay.Apply(k, index->table.Offset(k), false, &next, index->table.Size(k));
        }
        if (r != RESULT_SUCCESS) return r;
    }
    r = replay.FinishPalette();
    if (r != RESULT_SUCCESS) return r;
    // The record just walked is still in memory when it is the only one to read.
    const bool lastInMemory = knownBefore < target && key == from && key + 1 == target;
    for (uint32_t k = key; k < target; ++k) {
        if (k + 1 == target && lastInMemory) {
            r = replay.ApplyLoaded(k, last);
        } else if (k == from && firstHeld) {
            r = replay.ApplyLoaded(k, first);
        } else {
            r = replay.Apply(k, index->table.Offset(k), true, &next, index->table.Size(k));
        }
        if (r != RESULT_SUCCESS) return r;
    }
    // The record that made the page, as the next step forward will check it.
    if (target > 0) {
        const uint32_t length = index->check.length;
        const uint32_t end = std::min(index->table.Offset(target), length);
        const uint32_t start = std::min(index->table.Offset(target - 1), end);
        // Hashed from the bytes it was decoded from, still in memory; only what the decoding
        // did not read (the rest of a record of another type) is read for it.
        ContentHash decoded;
        uint32_t inMemory = 0;
        replay.HashLoaded(start, end - start, &decoded, &inMemory);
        r = TakeFileCheck(file, length, header, start, end, &index->check, &decoded,
                          start + inMemory);
        if (r != RESULT_SUCCESS) return r;
    }
    state->framesApplied = target;
    index->canvasTrusted = true;
    return RESULT_SUCCESS;
}
