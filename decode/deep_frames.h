// Replaying the records of a deep-colour file onto its canvas, for the readers over the format
// core (the module's exports take 8-bit files only). The records and chunks are read and checked
// by the one record reader, as for every file; the palette chunks that such files may carry and
// postage stamps are passed over, and a chunk of a type that has no meaning at these depths
// (DELTA_FLI among them) refuses the frame, as an unknown chunk does in an 8-bit file.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "container/record_reader.h"
#include "decode/deep_canvas.h"
#include "host/result.h"

class DeepDecoder {
  public:
    DeepDecoder() = default;
    ~DeepDecoder() { Release(); }
    DeepDecoder(const DeepDecoder&) = delete;
    DeepDecoder& operator=(const DeepDecoder&) = delete;

    // Checks the header (ValidateDeepHeader), learns the open file's length and sets up a cleared
    // canvas. The file stays the caller's.
    Result Begin(const FlicHeader& header, int32_t file);
    void Release();

    // Brings the canvas to page `page` (1 to the header's pages): forward from the page it shows,
    // else from the last record before it whose chunks paint the whole picture (BLACK,
    // BYTE_RUN, FLI_COPY, DTA_BRUN or DTA_COPY), or from a cleared canvas. After a failure the
    // canvas shows nothing that a later call builds on.
    Result DecodeToPage(uint32_t page);

    const DeepCanvas& canvas() const { return canvas_; }
    uint32_t pagesShown() const { return trusted_ ? framesApplied_ : 0; }

  private:
    // Learns where the records up to record `count` - 1 start and which paint the whole picture.
    Result Learn(uint32_t count);
    // Reads record `k` whole and applies its chunks.
    Result Apply(uint32_t k);
    Result ApplyChunk(const ChunkSpan& chunk, const uint8_t* record, uint64_t recordOffset);
    Result Reserve(uint32_t size);

    FlicHeader header_{};
    RecordReader reader_;
    DeepCanvas canvas_;
    uint32_t* offsets_ = nullptr;  // pages + 1 of them: where record k starts, and the end
    uint8_t* paintsWhole_ = nullptr;
    uint32_t known_ = 0;  // records whose offsets and ends are learnt
    uint8_t* record_ = nullptr;
    uint32_t recordCapacity_ = 0;
    uint32_t framesApplied_ = 0;
    bool trusted_ = false;
};
