// The lenient reader: the pages of a file as collections hold them, for the tool, libflic and
// Python on request (the module keeps its strict rules). It walks the records once when it
// opens the file and says what it passes over to a sink:
// - a chunk of a type no decoder knows is passed over by its size; its frame decodes from the
//   chunks it knows;
// - a file that ends inside a record (or a record the reader refuses) gives the pages before
//   it;
// - sound records between the frames are stepped over and are no pages;
// - payloads that run past their row or the picture are drawn as far as they fit, as the
//   module does, and a payload that ends before its decoder is done keeps what it drew.
// Pages are decoded forward from the last one read, or again from page 0.
#pragma once

#include <cstdint>
#include <optional>

#include "container/layouts.h"
#include "container/record_walk.h"
#include "decode/decode_state.h"
#include "decode/frames.h"
#include "host/result.h"

enum class PassedOverKind : uint8_t {
    kUnknownChunk,  // page `page` holds a chunk of type `chunkType` at `offset`
    kFileEnds,      // the file ends inside the record at `offset` (or before it, at `offset`)
    kBadRecord,     // the reader refuses the record at `offset`: `record` says why
    kShortPayload,  // the payload of chunk `chunkType` at `offset` ends early (`code`)
    kChunkDamage,   // a payload ran past its row or the picture (`damage`)
};

struct PassedOver {
    PassedOverKind kind = PassedOverKind::kUnknownChunk;
    uint32_t page = 0;  // 0-based
    uint64_t offset = 0;
    uint16_t chunkType = 0;
    // kFileEnds, kBadRecord: the pages the header promised and the pages given.
    uint32_t promised = 0;
    uint32_t given = 0;
    uint64_t fileLength = 0;
    const WalkedRecord* record = nullptr;
    ChunkDamage damage{};
    Result code = RESULT_SUCCESS;
};

class PassedOverSink {
  public:
    virtual void Passed(const PassedOver& what) = 0;

  protected:
    ~PassedOverSink() = default;
};

class LenientReader final : private DamageSink {
  public:
    // With `external`, pages are decoded onto that state, whose canvas the caller sets up at the
    // header's picture size before the first Decode; otherwise onto a state of the reader's own.
    explicit LenientReader(FlicDecodeState* external = nullptr) : external_(external) {}
    ~LenientReader();
    LenientReader(const LenientReader&) = delete;
    LenientReader& operator=(const LenientReader&) = delete;

    // Reads and checks the header of the open kernel file `file` (which stays the caller's),
    // walks its records and sets up the canvas. `sink` (may be null) hears what the walk and
    // every later decode pass over. RESULT_BAD_FORMAT for a header the module refuses too.
    Result Open(int32_t file, PassedOverSink* sink);

    const FlicHeader& header() const { return header_; }
    // The pages the file gives: the header's count, or fewer when it ends early.
    uint32_t pages() const { return pages_; }
    // Sound records were stepped over between the pages.
    bool steppedOverSound() const { return sound_; }

    // Who hears what later decodes pass over (null: no one).
    void Listen(PassedOverSink* sink) { sink_ = sink; }

    // Brings the canvas and palette to page `page` (0-based, below pages()).
    Result Decode(uint32_t page);
    FlicDecodeState* state() { return external_ != nullptr ? external_ : &state_; }
    // The canvas was drawn over by someone else: the next page decodes from page 0.
    void Forget() { decoded_ = 0; }

  private:
    // What the decoders pass over, told to the sink.
    void ChunkDamaged(uint32_t frame, const ChunkSpan& chunk, const ChunkDamage& damage) override;
    void ChunkPassedOver(uint32_t frame, const ChunkSpan& chunk, Result code) override;
    Result Walk();

    FlicDecodeState* external_ = nullptr;
    int32_t file_ = -1;
    FlicHeader header_{};
    PassedOverSink* sink_ = nullptr;
    FlicDecodeState state_{};
    bool canvasHeld_ = false;
    uint32_t* offsets_ = nullptr;  // pages_ of them, then their sizes, in one kernel block
    uint32_t* sizes_ = nullptr;
    uint32_t pages_ = 0;
    uint32_t decoded_ = 0;  // pages the canvas shows (0: none)
    // Kept from page to page with its buffers, so that a step forward allocates nothing.
    std::optional<RecordDecoder> decoder_;
    bool sound_ = false;
};
