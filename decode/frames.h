// Replaying frame records onto a decoding state, and the palette chunks.
#pragma once

#include "container/layouts.h"
#include "container/record_reader.h"
#include "decode/decode_state.h"
#include "decode/payload_read.h"
#include "host/result.h"

// Told about every chunk whose payload reached outside the picture. Only the tool listens.
class DamageSink {
  public:
    virtual void ChunkDamaged(uint32_t frame, const ChunkSpan& chunk,
                              const ChunkDamage& damage) = 0;
    // Lenient decoding only: a chunk of a type no decoder knows, or one whose payload ends
    // before its decoder is done (`code` says how; what it drew stays), was passed over.
    virtual void ChunkPassedOver(uint32_t /*frame*/, const ChunkSpan& /*chunk*/, Result /*code*/) {}

  protected:
    ~DamageSink() = default;
};

// Applies `count` records from index `start` on. A run from frame 0 starts from a cleared canvas
// and palette, as fltInfo leaves them, so that every page has one picture whatever the state
// showed before.
Result DecodeFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state, uint16_t count,
                    uint16_t start, DamageSink* sink = nullptr);
// DecodeFrames from frame 0 over records that `table` knows (`count` of them at least), each
// read with one read by the size the table has for it.
Result DecodeLearntFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                          const FrameTable& table, uint16_t count);
// Applies the one record at `offset`, frame `frame` of the file, as DecodeFrames does.
Result DecodeRecordAt(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                      uint32_t frame, uint64_t offset, DamageSink* sink);
// How a decoder meets a chunk of a type it does not know, or a payload that ends before its
// decoder is done: the module refuses the frame; a lenient reader passes the chunk over, tells
// the sink, and decodes the frame from the chunks it knows.
enum class ChunkRule : uint8_t { kStrict, kLenient };

// Decodes records one after another onto a state, as DecodeRecordAt does, keeping the reader
// and the buffers from record to record: a pass over every frame of a file.
class RecordDecoder {
  public:
    RecordDecoder(const FlicHeader& header, FlicDecodeState* state, DamageSink* sink,
                  ChunkRule rule = ChunkRule::kStrict)
        : header_(header), state_(state), sink_(sink), rule_(rule) {}
    ~RecordDecoder();
    RecordDecoder(const RecordDecoder&) = delete;
    RecordDecoder& operator=(const RecordDecoder&) = delete;

    Result Begin(int32_t file) { return reader_.Begin(file); }
    const RecordReader& reader() const { return reader_; }
    // Applies the record at `offset`, frame `frame` of the file; `size` is the record's size
    // when the caller knows it (0 when not), so that it is read with one read.
    Result Decode(uint32_t frame, uint64_t offset, uint32_t size);

  private:
    const FlicHeader& header_;
    FlicDecodeState* state_;
    DamageSink* sink_;
    ChunkRule rule_;
    RecordReader reader_;
    uint8_t* record_ = nullptr;
    uint32_t recordCapacity_ = 0;
    uint8_t* row_ = nullptr;
    uint32_t rowCapacity_ = 0;
};

// Brings a persistent state to `target` frames: forward from the frames it shows when it can,
// else again from the start; in both cases image chunks are decoded only from the last frame
// that paints a whole picture, the palette chunks of the frames before it still applied.
Result DecodeToPage(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                    FrameIndex* index, uint16_t target);
// A cleared canvas, a palette of zeros and no palette handle.
void RestartState(FlicDecodeState* state);

Result DecodeColor256(Payload& payload, uint8_t* table, uint16_t packets);
Result DecodeColor64(Payload& payload, uint8_t* table, uint16_t packets);
Result BuildPalette(const uint8_t* table, uint32_t* handle, int32_t count);
