#include "container/frame_table.h"

#include <algorithm>
#include <optional>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/file_offset.h"
#include "container/owners.h"
#include "host/kernel.h"

namespace {

// Learning many records reads the file a block at a time and takes every record the block holds
// whole from memory, so that a walk of small records costs a read for many of them instead of
// a read for each header. A record larger than a block, and a walk of a few records (a page
// step), read as before: a block would bring bytes nobody looks at.
constexpr uint32_t kLearnBlock = 256 * 1024;
constexpr uint32_t kFewRecords = 4;

}  // namespace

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
    return LearnOn(reader, count, false);
}

Result FrameTable::LearnOne(const RecordReader& reader) {
    RecordSpan record;
    const Result r = reader.ReadRecord(offsets_[known_], &record);
    if (r != RESULT_SUCCESS) return r;
    return Note(record);
}

Result FrameTable::LearnOn(const RecordReader& reader, uint32_t count, bool toFileEnd) {
    const uint64_t length = reader.fileLength();
    // A header too short to read is the file's own end, when the walk goes there.
    auto atEnd = [&] {
        return toFileEnd && uint64_t{offsets_[known_]} + kFrameHeaderSize > length;
    };
    // Without a block (or for a few records) the records are read one by one.
    std::optional<KernelBlock> block;
    if (count - known_ > kFewRecords) block.emplace(kLearnBlock);
    while (known_ < count) {
        if (atEnd()) return RESULT_SUCCESS;
        const uint64_t start = offsets_[known_];
        if (!block || !block->ok() || start >= length) {
            const Result r = LearnOne(reader);
            if (r != RESULT_SUCCESS) return r;
            continue;
        }
        const auto held = static_cast<uint32_t>(std::min<uint64_t>(kLearnBlock, length - start));
        Result r = reader.ReadAt(start, block->get(), held);
        if (r != RESULT_SUCCESS) return r;
        // The block ends where the file ends: a record it cuts is all the file has of it.
        const bool toEnd = start + held == length;
        const uint32_t before = known_;
        while (known_ < count && !atEnd()) {
            const uint64_t at = offsets_[known_] - start;
            if (at + kFrameHeaderSize > held) break;
            const uint32_t size = LoadU32(block->get() + at);
            if (!toEnd && at + size > held) break;
            RecordSpan record;
            r = reader.ParseRecord(offsets_[known_], block->get() + at,
                                   static_cast<uint32_t>(held - at), &record);
            if (r != RESULT_SUCCESS) return r;
            r = Note(record);
            if (r != RESULT_SUCCESS) return r;
        }
        // A record that the block does not hold whole from its start is read as before.
        if (known_ == before && !atEnd()) {
            r = LearnOne(reader);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    return RESULT_SUCCESS;
}

Result LearnUpToClosingFrame(const FlicHeader& header, const RecordReader& reader,
                             FrameTable* table, ClosingFrameAt* closing) {
    *closing = ClosingFrameAt{};
    const uint32_t last = header.frames;
    if (table->capacity() <= last) return RESULT_BAD_FORMAT;
    // A header too short to read is the file's own end, and a record the reader refuses ends
    // the walk: neither is a failing read.
    const Result r = table->LearnToFileEnd(reader, last + 1);
    if (r == RESULT_BAD_FORMAT) return RESULT_SUCCESS;
    if (r != RESULT_SUCCESS) return r;
    if (table->known() <= last || !table->IsFrame(last)) return RESULT_SUCCESS;
    closing->present = true;
    closing->offset = table->Offset(last);
    closing->size = table->Size(last);
    return RESULT_SUCCESS;
}
