// The sound records of a file (SOUND_TYPE, container/format.h): where their samples are, in
// file order, found by a walk that steps over each record as its type says, a sound record by
// its samples and its 16 header bytes, any other by its size.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "container/record_reader.h"
#include "host/result.h"

// The bytes a record at `offset` with `header` takes in the file: its size, or for a sound
// record its samples behind its header.
inline uint64_t RecordStep(const FrameHeader& header) {
    return header.type == SOUND_TYPE ? uint64_t{header.size} + kSoundHeaderSize : header.size;
}

class SoundSink {
  public:
    // `count` samples at `offset`; a result other than success ends the walk with it.
    virtual Result Samples(uint64_t offset, uint32_t count) = 0;

  protected:
    ~SoundSink() = default;
};

struct SoundSummary {
    uint32_t records = 0;
    uint64_t samples = 0;
    uint32_t firstRecordSamples = 0;  // a frame's worth, as the game wrote them
};

// Walks every record from the first frame to the end of the file (or to the first record the
// file does not hold whole) and hands each sound record's samples to `sink` (may be null).
Result WalkSound(const RecordReader& reader, const FlicHeader& header, SoundSink* sink,
                 SoundSummary* summary);
