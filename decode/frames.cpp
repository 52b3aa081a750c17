// Replaying frame records onto a decoding state, through the frame replay: a run of frames from
// one offset, the records a frame table knows read many at a time, and one record after another.
#include "decode/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "container/frame_walk.h"
#include "container/owners.h"
#include "decode/frame_replay.h"

namespace {

// An edit replays its frames from one read of many records where they are small: at most this
// many bytes a read.
constexpr uint32_t kReplayBlock = 1024 * 1024;

}  // namespace

void RestartState(FlicDecodeState* state) {
    KernelClearBitmap(&state->canvas);
    std::memset(state->palette, 0, sizeof(state->palette));
    state->canvas.palette = 0;
}

Result DecodeFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state, uint16_t count,
                    uint16_t start, DamageSink* sink) {
    if (start == 0) RestartState(state);
    uint32_t first = 0;
    Result r = FindFrameOffset(start, &first, header, file);
    if (r != RESULT_SUCCESS) return r;
    FrameReplay replay(header, state, sink);
    r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // Every record counts as one frame, whatever its type; each starts where the one before it
    // ends by its size, as the frame walk has it.
    uint64_t at = first;
    for (uint32_t f = 0; f < count; ++f) {
        r = replay.Apply(start + f, at, true, &at);
        if (r != RESULT_SUCCESS) return r;
    }
    state->framesApplied = static_cast<uint16_t>(start + count);
    return RESULT_SUCCESS;
}

Result DecodeLearntFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                          const FrameTable& table, uint16_t count) {
    if (table.known() < count) return RESULT_BAD_FORMAT;
    RestartState(state);
    FrameReplay replay(header, state, nullptr);
    const Result r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // The records are read many at a time, a block of the file for the records it holds whole,
    // since every byte of them is decoded; without the block they are read one by one.
    const uint64_t length = replay.reader().fileLength();
    std::optional<KernelBlock> block;
    if (count > 1) block.emplace(kReplayBlock);
    uint64_t heldEnd = 0;
    for (uint32_t f = 0; f < count; ++f) {
        const uint64_t at = table.Offset(f);
        if (block && block->ok() && table.End(f) > heldEnd && at < length) {
            uint32_t last = f;
            while (last + 1 < count && table.End(last + 1) - at <= kReplayBlock) ++last;
            const uint64_t end = std::min<uint64_t>(table.End(last), length);
            replay.HoldRecords(nullptr, 0, 0);
            if (last > f && end - at <= kReplayBlock) {
                const Result read =
                    replay.reader().ReadAt(at, block->get(), static_cast<uint32_t>(end - at));
                if (read != RESULT_SUCCESS) return read;
                replay.HoldRecords(block->get(), at, static_cast<uint32_t>(end - at));
                heldEnd = table.End(last);
            }
        }
        uint64_t next = 0;
        const Result a = replay.Apply(f, at, true, &next, table.Size(f));
        if (a != RESULT_SUCCESS) return a;
    }
    state->framesApplied = count;
    return RESULT_SUCCESS;
}

Result DecodeRecordAt(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                      uint32_t frame, uint64_t offset, DamageSink* sink) {
    FrameReplay replay(header, state, sink);
    const Result r = replay.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    uint64_t next = 0;
    return replay.Apply(frame, offset, true, &next);
}

RecordDecoder::~RecordDecoder() {
    if (record_ != nullptr) KernelFree(record_);
    if (row_ != nullptr) KernelFree(row_);
}

Result RecordDecoder::Decode(uint32_t frame, uint64_t offset, uint32_t size) {
    FrameReplay replay(header_, state_, sink_,
                       KeptBlocks{&record_, &recordCapacity_, &row_, &rowCapacity_}, rule_);
    replay.Begin(reader_);
    uint64_t next = 0;
    return replay.Apply(frame, offset, true, &next, size);
}
