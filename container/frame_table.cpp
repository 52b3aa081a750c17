/*
 * Builds a table of record starts by following each record's size from the header's first-frame
 * offset. Reset must succeed before anything is learnt; Learn then reads the record at
 * offsets_[known_] and Note stores it, so known_ is both the count learnt and the next index.
 * LearnUpToClosingFrame drives Learn to the record behind the last page.
 */
#include "container/frame_table.h"

#include "container/file_io.h"
#include "container/file_offset.h"
#include "host/kernel.h"

Result FrameTable::Reset(const FlicHeader& header, uint32_t records) {
    Release();
    if (records > kMostRecords) return RESULT_BAD_FORMAT;
    // One offset more than records, so the last record's end has a slot too: 3 records take 16
    // bytes of offsets, then 3 of kinds.
    const uint32_t offsetBytes = (records + 1) * static_cast<uint32_t>(sizeof(uint32_t));
    auto* block = static_cast<uint8_t*>(KernelAlloc(offsetBytes + records));
    if (block == nullptr) return RESULT_NO_MEMORY;
    offsets_ = reinterpret_cast<uint32_t*>(block);
    kinds_ = block + offsetBytes;
    capacity_ = records;
    known_ = 0;
    offsets_[0] = FirstFrameOffset(header);
    return RESULT_SUCCESS;
}

void FrameTable::Release() {
    // kinds_ points into this same block, so one free covers both.
    if (offsets_ != nullptr) KernelFree(offsets_);
    offsets_ = nullptr;
    kinds_ = nullptr;
    capacity_ = 0;
    known_ = 0;
}

Result FrameTable::Note(const RecordSpan& record) {
    // Only the record that starts where the previous one ended is taken, and a refusal leaves the
    // table unchanged.
    if (known_ >= capacity_ || record.offset != offsets_[known_]) return RESULT_BAD_FORMAT;
    const uint64_t next = NextRecordOffset(record);
    if (!FileCanHold(next)) return RESULT_BAD_FORMAT;
    uint8_t kind = 0;
    if (record.header.type == FRAME_TYPE) kind |= kFrameRecord;
    if (HoldsFullPicture(record)) kind |= kPaintsWhole;
    kinds_[known_] = kind;
    // A record at 128 of size 100 stores 228, the next start and this one's end.
    offsets_[known_ + 1] = static_cast<uint32_t>(next);
    ++known_;
    return RESULT_SUCCESS;
}

Result FrameTable::Learn(const RecordReader& reader, uint32_t count) {
    if (count > capacity_) return RESULT_BAD_FORMAT;
    while (known_ < count) {
        RecordSpan record;
        Result r = reader.ReadRecord(offsets_[known_], &record);
        if (r != RESULT_SUCCESS) return r;
        r = Note(record);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result LearnUpToClosingFrame(const FlicHeader& header, const RecordReader& reader,
                             FrameTable* table, ClosingFrameAt* closing) {
    *closing = ClosingFrameAt{};
    const uint32_t last = header.frames;
    // Indexes are 0-based: with 10 pages the closing frame is record 10, needing capacity 11.
    if (table->capacity() <= last) return RESULT_BAD_FORMAT;
    while (table->known() <= last) {
        // A header too short to read is the file's own end, not a failing read.
        if (uint64_t{table->Offset(table->known())} + kFrameHeaderSize > reader.fileLength()) {
            return RESULT_SUCCESS;
        }
        const Result r = table->Learn(reader, table->known() + 1);
        if (r == RESULT_BAD_FORMAT) return RESULT_SUCCESS;
        if (r != RESULT_SUCCESS) return r;
    }
    if (!table->IsFrame(last)) return RESULT_SUCCESS;
    closing->present = true;
    closing->offset = table->Offset(last);
    closing->size = table->Size(last);
    return RESULT_SUCCESS;
}
