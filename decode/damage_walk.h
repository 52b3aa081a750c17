// The damage walk: every record of a file walked once with the frame table and decoded on a
// canvas of its own, the pages in order, the closing frame, then any records behind it. What
// decoding passed over, the record the reader refuses, the records the file lacks and the first
// record that does not decode go to a sink, one entry each; `flic check`, libflic's check and
// Python's check all report from it.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "container/record_walk.h"
#include "decode/frames.h"
#include "host/result.h"

enum class DamageKind : uint8_t {
    kChunkPayload,    // a payload ran past its row or below the picture: `chunk`, `chunkDamage`
    kBadRecord,       // the record (or its chunk `record->chunk`) is refused: `record`, `code`
    kMissingRecords,  // the file ends after `count` of the frames its header counts
    kUndecodable,     // the record does not decode: `code` says why
};

struct DamageEntry {
    DamageKind kind = DamageKind::kChunkPayload;
    uint32_t frame = 0;   // 0-based; the header's page count for the closing frame
    uint64_t offset = 0;  // of the record, or of the chunk for kChunkPayload
    const ChunkSpan* chunk = nullptr;
    ChunkDamage chunkDamage{};
    const WalkedRecord* record = nullptr;
    uint32_t count = 0;
    Result code = RESULT_SUCCESS;
};

// Not damage: what a reader of the file may still want to know.
enum class WalkNote : uint8_t {
    kNoClosingFrame,  // the file ends behind the last page
    kPaddingCut,      // the file ends inside the padding of its last record
    kAfterClosing,    // a whole record stands at `offset` behind the closing frame, `size` long
};

class DamageWalkSink {
  public:
    virtual void Damaged(const DamageEntry& entry) = 0;
    virtual void Noted(WalkNote note, uint64_t offset, uint32_t size) = 0;

  protected:
    ~DamageWalkSink() = default;
};

// The first page (1-based) that does not decode, with why; page 0 when every page decodes.
struct WalkVerdict {
    uint32_t failedPage = 0;
    Result code = RESULT_SUCCESS;
};

// Walks the file whose header is `header`. A result other than success says why the walk could
// not be made at all (no memory for the canvas, a read the kernel failed).
Result WalkDamage(const FlicHeader& header, int32_t file, DamageWalkSink* sink,
                  WalkVerdict* verdict);
// The same walk decoding on `canvas`, a state whose canvas is set up at the header's picture
// size (a reader's own, so that a check holds no second picture); it is restarted first and
// shows whatever the walk decoded last.
Result WalkDamage(const FlicHeader& header, int32_t file, FlicDecodeState* canvas,
                  DamageWalkSink* sink, WalkVerdict* verdict);
