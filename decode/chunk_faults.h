// What a frame replay does with a chunk it cannot decode as it stands: the sink it tells, and the
// rule that says whether such a chunk is refused or passed over.
#pragma once

#include <cstdint>

#include "container/record_reader.h"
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

// How a decoder meets a chunk of a type it does not know, or a payload that ends before its
// decoder is done: the module refuses the frame; a lenient reader passes the chunk over, tells
// the sink, and decodes the frame from the chunks it knows.
enum class ChunkRule : uint8_t { kStrict, kLenient };
