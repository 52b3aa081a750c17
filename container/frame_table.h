// Where the records of a file start, how large each one is and whether it paints the whole
// picture, from one walk of the records with the record reader. Page seeking learns the table as
// loads go forward; an edit learns it once, as far as it needs, and plans every write from it.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "container/record_reader.h"
#include "host/result.h"

class FrameTable {
  public:
    // The pages a header counts and the closing frame behind them: the most records a table
    // describes. The file format caps the pages, so a table takes 5 bytes a record, 20 KB at most,
    // whatever a header claims.
    static constexpr uint32_t kMostRecords = kMaxFrames + 1u;

    FrameTable() = default;
    ~FrameTable() { Release(); }
    FrameTable(const FrameTable&) = delete;
    FrameTable& operator=(const FrameTable&) = delete;

    // Room for `records` records, the first at the header's first-frame offset, nothing learnt
    // yet. RESULT_BAD_FORMAT for more than kMostRecords; RESULT_NO_MEMORY when the kernel has no
    // block for it (the table is then empty).
    Result Reset(const FlicHeader& header, uint32_t records);
    // Reads the records not learnt yet, up to `count` (at most the capacity), one after another
    // as their sizes lead, many records a read where they are small. Stops at the first one the
    // reader refuses, with its result: the records before it stay learnt.
    Result Learn(const RecordReader& reader, uint32_t count);
    // Learn, stopping without a result of its own at a record whose header the file cannot
    // hold (the file's own end).
    Result LearnToFileEnd(const RecordReader& reader, uint32_t count) {
        if (count > capacity_) return RESULT_BAD_FORMAT;
        return LearnOn(reader, count, true);
    }
    // The record at Offset(known()), as the caller read it itself, becomes the next one learnt.
    Result Note(const RecordSpan& record);
    void Release();

    // Made by Reset and not released since.
    bool ready() const { return offsets_ != nullptr; }
    uint32_t capacity() const { return capacity_; }
    uint32_t known() const { return known_; }
    // k <= known(): where record k starts (record known() is the one to learn next).
    uint32_t Offset(uint32_t k) const { return offsets_[k]; }
    // k < known(): where it ends by its size, and the size.
    uint32_t End(uint32_t k) const { return offsets_[k + 1]; }
    uint32_t Size(uint32_t k) const { return offsets_[k + 1] - offsets_[k]; }
    // k < known(): a frame record (FRAME_TYPE), and one whose chunks paint the whole picture
    // (BLACK, BYTE_RUN or FLI_COPY), so that nothing before it shows through.
    bool IsFrame(uint32_t k) const { return (kinds_[k] & kFrameRecord) != 0; }
    bool PaintsWhole(uint32_t k) const { return (kinds_[k] & kPaintsWhole) != 0; }

  private:
    Result LearnOn(const RecordReader& reader, uint32_t count, bool toFileEnd);
    Result LearnOne(const RecordReader& reader);

    static constexpr uint8_t kFrameRecord = 1;
    static constexpr uint8_t kPaintsWhole = 2;

    uint32_t* offsets_ = nullptr;  // capacity_ + 1 of them, in one block with kinds_
    uint8_t* kinds_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t known_ = 0;
};

// Where the closing frame stands, as far as a table learnt up to it can tell: the record behind
// the last page, when the file has it whole and it is a frame.
struct ClosingFrameAt {
    bool present = false;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Learns `table` (made for the header's pages and the closing frame) on up to the closing frame.
// A file that ends before a record, or a record the reader refuses, only means that there is no
// closing frame to be had; a read or seek the kernel fails is passed up.
Result LearnUpToClosingFrame(const FlicHeader& header, const RecordReader& reader,
                             FrameTable* table, ClosingFrameAt* closing);
