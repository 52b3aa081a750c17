#include "edit/edit_journal.h"

#include <algorithm>

#include "container/file_io.h"
#include "container/shift.h"
#include "host/kernel.h"

namespace {
constexpr uint64_t kFrameHeadroom = 1600;
constexpr uint64_t kLineWordsBound = 16;
}  // namespace

uint64_t FrameBytesBound(uint32_t width, uint32_t height, uint32_t stampSize) {
    return stampSize + kFrameHeadroom +
           static_cast<uint64_t>(height) * (2ull * width + kLineWordsBound);
}

uint64_t AppendedFrameBytesBound(uint32_t width, uint32_t height) {
    return kFrameHeadroom + static_cast<uint64_t>(width) * height + 2ull * width + kLineWordsBound;
}

EditJournal::~EditJournal() {
    if (begun_ && !committed_) Undo();
    for (int i = 0; i < entryCount_; ++i) {
        if (entries_[i].copy != nullptr) KernelFree(entries_[i].copy);
    }
}

Result EditJournal::Add(const Entry& entry) {
    // The edits make a handful of steps each; more would be a fault of the caller.
    if (entryCount_ == kMostEntries) return RESULT_NO_MEMORY;
    entries_[entryCount_++] = entry;
    return RESULT_SUCCESS;
}

Result EditJournal::Begin() {
    Result r = FileLength(file_, &length_);
    if (r != RESULT_SUCCESS) return r;
    reserved_ = length_;
    contentEnd_ = length_;
    r = Keep(0, kFlicHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    begun_ = true;
    return RESULT_SUCCESS;
}

Result EditJournal::Reserve(uint64_t peak) {
    // Bounds of frames not yet encoded may reach past the largest offset; no frame will.
    const auto reachable = static_cast<uint32_t>(std::min<uint64_t>(peak, kMaxFileOffset));
    if (reachable <= reserved_) return RESULT_SUCCESS;
    const Result r = ReserveFileLength(file_, reserved_, reachable);
    if (r != RESULT_SUCCESS) return r;
    reserved_ = reachable;
    return RESULT_SUCCESS;
}

Result EditJournal::Keep(uint32_t at, uint64_t count) {
    const uint64_t end = std::min<uint64_t>(contentEnd_, static_cast<uint64_t>(at) + count);
    if (end <= at) return RESULT_SUCCESS;
    const uint32_t bytes = static_cast<uint32_t>(end - at);
    auto* copy = static_cast<uint8_t*>(KernelAlloc(bytes));
    if (copy == nullptr) return RESULT_NO_MEMORY;
    Result r = SeekTo(file_, at);
    if (r == RESULT_SUCCESS) r = ReadRecord(file_, copy, bytes);
    if (r == RESULT_SUCCESS) r = Add({Step::kKept, at, 0, bytes, copy});
    if (r != RESULT_SUCCESS) KernelFree(copy);
    return r;
}

Result EditJournal::MoveTail(uint32_t from, uint32_t to) {
    if (to == from || from >= length_) return RESULT_SUCCESS;
    const uint32_t tail = length_ - from;
    Result r = Reserve(static_cast<uint64_t>(to) + tail);
    if (r != RESULT_SUCCESS) return r;
    // A move that fails has put itself back.
    r = MoveFileBytes(file_, from, to, tail);
    if (r != RESULT_SUCCESS) return r;
    contentEnd_ = std::max(contentEnd_, to + tail);
    return Add({Step::kMoved, from, to, tail, nullptr});
}

Result EditJournal::CutTo(uint32_t finalLength) {
    uint32_t now = 0;
    const Result r = FileLength(file_, &now);
    if (r != RESULT_SUCCESS) return r;
    if (finalLength >= now) return RESULT_SUCCESS;
    contentEnd_ = std::min(contentEnd_, finalLength);
    return CutFile(file_, finalLength);
}

// Backwards through the steps, each put back in the coordinates it was made in; the first step
// that cannot be put back stops the undo, as the steps before it rely on it.
void EditJournal::Undo() {
    for (int i = entryCount_ - 1; i >= 0; --i) {
        const Entry& e = entries_[i];
        Result r = RESULT_SUCCESS;
        if (e.step == Step::kKept) {
            r = SeekTo(file_, e.at);
            if (r == RESULT_SUCCESS) r = WriteRecord(file_, e.copy, e.count);
        } else {
            r = MoveFileBytes(file_, e.to, e.at, e.count);
        }
        if (r != RESULT_SUCCESS) return;
    }
    CutFile(file_, length_);
}
