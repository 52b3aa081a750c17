// Replaying frame records onto a decoding state: a run of frames, the frames a table knows, one
// record, or a pass over every frame of a file.
#pragma once

#include "container/layouts.h"
#include "container/record_reader.h"
#include "decode/chunk_faults.h"
#include "decode/decode_state.h"
#include "decode/payload_read.h"
#include "host/result.h"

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

// A cleared canvas, a palette of zeros and no palette handle.
void RestartState(FlicDecodeState* state);
