// The engine under the frame loops and page decoding: reads frame records (one at a time, from a
// block of many, or together with the bytes in front of them), applies their palette chunks and
// hands their image chunks to the decoders.
#pragma once

#include <cstdint>
#include <optional>

#include "container/content_hash.h"
#include "container/file_check.h"
#include "container/layouts.h"
#include "container/record_reader.h"
#include "decode/chunk_faults.h"
#include "decode/decode_state.h"
#include "decode/payload_read.h"
#include "host/kernel.h"
#include "host/result.h"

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
    void HoldRecords(const uint8_t* bytes, uint64_t at, uint32_t count);
    // Applies the record at `offset` (frame `frame`); `images` false applies its palette chunks
    // only. `next` receives where the next record starts. `size`, when not 0, is the record's
    // size as the frame index learnt it.
    Result Apply(uint32_t frame, uint64_t offset, bool images, uint64_t* next, uint32_t size = 0);
    // Reads the record at `offset` into memory with one read of the file (two when its size is
    // not known yet: its header, then the rest) and checks it as the record reader does.
    Result Load(uint64_t offset, uint32_t size, RecordSpan* record) {
        return LoadAfter(offset, size, nullptr, nullptr, record);
    }
    // Whether Load can read the bytes [kept.from, kept.to) together with the record of `size`
    // bytes at `offset`: they must end where the record starts, and the record's size must be
    // known, so that one read covers both.
    bool CanLoadAfter(const FileCheck& kept, uint64_t offset, uint32_t size) const;
    // Load, with the bytes [kept.from, kept.to) just in front of the record read in the same
    // read and compared with the hash `kept` holds: `*same` tells the outcome. When they differ
    // the record is not parsed (nothing is said about it: the file is another one).
    Result LoadAfter(uint64_t offset, uint32_t size, const FileCheck* kept, bool* same,
                     RecordSpan* record);
    // Adds the bytes of the record at `offset` that the last Load left in memory to `hash`, as
    // many as `count` at most; `*added` receives how many (0 when that record is not in memory).
    void HashLoaded(uint64_t offset, uint32_t count, ContentHash* hash, uint32_t* added) const;
    // Applies the chunks of the record that Load has just read; `images` false its palette
    // chunks only.
    Result ApplyLoaded(uint32_t frame, const RecordSpan& record, bool images = true);
    // Palette chunks applied without images leave the handle to be made once, here.
    Result FinishPalette();

  private:
    Result PassOver(uint32_t frame, const ChunkSpan& chunk, Result code);
    const uint8_t* bytes() const;
    bool SameAsKept(const FileCheck& kept, bool* same) const;
    static uint32_t BytesOf(uint64_t offset, uint32_t size, uint64_t length);
    Result ApplyPalettes(const RecordSpan& record);
    Result ApplyPalette(uint16_t type, Payload& payload, bool makeHandle);
    Result MakeHandle();
    Result ApplyImage(uint32_t frame, const ChunkSpan& chunk, Payload& payload);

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
