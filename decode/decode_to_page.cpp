// A page from a persistent state: the frame index matched to the file, a step forward checked
// against the record the canvas was built on, the frames before the last whole picture reduced
// to their palette chunks.
#include "decode/decode_to_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container/file_check.h"
#include "container/record_reader.h"
#include "decode/frame_replay.h"
#include "decode/frames.h"

namespace {

// Makes the index describe the file as it is now: one whose length or header differs is another
// file (or the same one edited), learnt again from its first record.
Result MatchIndex(const FlicHeader& header, const RecordReader& reader, FrameIndex* index) {
    const uint32_t first = FirstFrameOffset(header);
    const auto length = static_cast<uint32_t>(reader.fileLength());
    if (index->table.ready() && SameLengthAndHeader(index->check, length, header)) {
        return RESULT_SUCCESS;
    }
    ReleaseFrameIndex(index);
    const Result r = index->table.Reset(header, header.frames);
    if (r != RESULT_SUCCESS) return r;
    index->check.length = length;
    std::memcpy(&index->check.header, &header, sizeof(header));
    index->check.from = first;
    index->check.to = first;
    return RESULT_SUCCESS;
}

// Walks the records the index does not know yet, up to record `count` - 1. The last of them is
// read whole into the replay's memory (`last` receives it), since it is decoded next: a step of
// one frame reads its record once.
Result LearnRecords(const RecordReader& reader, uint32_t count, FrameTable* table,
                    FrameReplay* replay, RecordSpan* last) {
    if (table->known() >= count) return RESULT_SUCCESS;
    Result r = table->Learn(reader, count - 1);
    if (r != RESULT_SUCCESS) return r;
    r = replay->Load(table->Offset(count - 1), 0, last);
    if (r != RESULT_SUCCESS) return r;
    return table->Note(*last);
}

}  // namespace

Result DecodeToPage(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                    FrameIndex* index, uint16_t target) {
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    r = MatchIndex(header, reader, index);
    if (r != RESULT_SUCCESS) return r;
    // Frames and framesApplied compare as 16-bit signed numbers.
    bool forward = index->canvasTrusted &&
                   static_cast<int16_t>(target) > static_cast<int16_t>(state->framesApplied);
    const KeptBlocks kept{&index->recordBytes, &index->recordCapacity, &index->rowBytes,
                          &index->rowCapacity};
    FrameReplay replay(header, state, nullptr, kept);
    replay.Begin(reader);
    RecordSpan first;
    RecordSpan last;
    // The record a step forward starts with, read together with the one the canvas was built
    // on when they lie side by side: one read checks the one and fetches the other.
    bool firstInMemory = false;
    if (forward) {
        bool same = false;
        const uint32_t a = state->framesApplied;
        const uint32_t size = index->table.known() > a ? index->table.Size(a) : 0;
        // Only a record the index knows the size of: the one read then covers both. One not
        // learnt yet is read in two (its header, then the rest), and the kept record is read
        // apart as before.
        const bool together = size != 0 &&
                              SameLengthAndHeader(index->check, index->check.length, header) &&
                              replay.CanLoadAfter(index->check, index->table.Offset(a), size);
        if (together) {
            // A read that fails is said; bytes that differ are no fault of the record after them.
            r = replay.LoadAfter(index->table.Offset(a), size, &index->check, &same, &first);
            if (r != RESULT_SUCCESS) return r;
            firstInMemory = same;
        } else {
            r = CheckFileUnchanged(file, index->check.length, header, index->check, &same);
            if (r != RESULT_SUCCESS) return r;
        }
        if (!same) {
            // Rewritten in place: neither the canvas nor the offsets learnt are to be trusted.
            ReleaseFrameIndex(index);
            r = MatchIndex(header, reader, index);
            if (r != RESULT_SUCCESS) return r;
            forward = false;
        }
    }
    const uint32_t from = forward ? state->framesApplied : 0;
    const uint32_t knownBefore = index->table.known();
    r = LearnRecords(reader, target, &index->table, &replay, &last);
    if (r != RESULT_SUCCESS) return r;
    // The first record of the step is still in memory when nothing was read after it.
    const bool firstHeld = firstInMemory && knownBefore >= target;

    // The last frame from which the picture can be rebuilt alone; before it only the palette
    // chunks matter.
    uint32_t key = from;
    for (uint32_t k = target; k > from; --k) {
        if (index->table.PaintsWhole(k - 1)) {
            key = k - 1;
            break;
        }
    }
    if (!forward) {
        const bool painted = key < target && index->table.PaintsWhole(key);
        if (painted) {
            std::memset(state->palette, 0, sizeof(state->palette));
            state->canvas.palette = 0;
        } else {
            RestartState(state);
        }
    }
    index->canvasTrusted = false;
    uint64_t next = 0;
    for (uint32_t k = from; k < key; ++k) {
        if (k == from && firstHeld) {
            r = replay.ApplyLoaded(k, first, false);
        } else {
            r = replay.Apply(k, index->table.Offset(k), false, &next, index->table.Size(k));
        }
        if (r != RESULT_SUCCESS) return r;
    }
    r = replay.FinishPalette();
    if (r != RESULT_SUCCESS) return r;
    // The record just walked is still in memory when it is the only one to read.
    const bool lastInMemory = knownBefore < target && key == from && key + 1 == target;
    for (uint32_t k = key; k < target; ++k) {
        if (k + 1 == target && lastInMemory) {
            r = replay.ApplyLoaded(k, last);
        } else if (k == from && firstHeld) {
            r = replay.ApplyLoaded(k, first);
        } else {
            r = replay.Apply(k, index->table.Offset(k), true, &next, index->table.Size(k));
        }
        if (r != RESULT_SUCCESS) return r;
    }
    // The record that made the page, as the next step forward will check it.
    if (target > 0) {
        const uint32_t length = index->check.length;
        const uint32_t end = std::min(index->table.Offset(target), length);
        const uint32_t start = std::min(index->table.Offset(target - 1), end);
        // Hashed from the bytes it was decoded from, still in memory; only what the decoding
        // did not read (the rest of a record of another type) is read for it.
        ContentHash decoded;
        uint32_t inMemory = 0;
        replay.HashLoaded(start, end - start, &decoded, &inMemory);
        r = TakeFileCheck(file, length, header, start, end, &index->check, &decoded,
                          start + inMemory);
        if (r != RESULT_SUCCESS) return r;
    }
    state->framesApplied = target;
    index->canvasTrusted = true;
    return RESULT_SUCCESS;
}
