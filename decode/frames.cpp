// Replaying frame records onto a decoding state: frame and chunk headers, the palette chunks,
// and the hand-over of image chunks to their decoders.
#include "decode/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container/frame_walk.h"
#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"

namespace {

constexpr int32_t kPaletteEntries = 256;
constexpr int64_t kMaxFileOffset = INT32_MAX;

// The kernel addresses files with signed 32-bit offsets; a place beyond them cannot be read.
Result SeekTo(int32_t file, int64_t offset) {
    if (offset < 0 || offset > kMaxFileOffset) return RESULT_READ_FAILED;
    if (KernelSeek(file, static_cast<int32_t>(offset), KERNEL_SEEK_SET) < 0) {
        return RESULT_READ_FAILED;
    }
    return RESULT_SUCCESS;
}

using PacketReader = Result (*)(int32_t file, uint8_t* table, uint16_t packets);

// The state's table changes only when the whole chunk was read; the handle replaced in the
// canvas is not released, since the host's bitmap may already hold it.
Result ApplyPaletteChunk(int32_t file, FlicDecodeState* state, PacketReader readPackets) {
    uint16_t packets = 0;
    Result r = ReadPayloadU16(file, &packets);
    if (r != RESULT_SUCCESS) return r;
    uint8_t work[kPaletteBytes];
    std::memcpy(work, state->palette, sizeof(work));
    r = readPackets(file, work, packets);
    if (r != RESULT_SUCCESS) return r;
    std::memcpy(state->palette, work, sizeof(work));
    uint32_t handle = 0;
    r = BuildPalette(state->palette, &handle, kPaletteEntries);
    if (r != RESULT_SUCCESS) return r;
    state->canvas.palette = handle;
    return RESULT_SUCCESS;
}

Result Color256(const FlicHeader&, int32_t file, FlicDecodeState* state) {
    return ApplyPaletteChunk(file, state, DecodeColor256);
}
Result Color64(const FlicHeader&, int32_t file, FlicDecodeState* state) {
    return ApplyPaletteChunk(file, state, DecodeColor64);
}
Result DeltaFlc(const FlicHeader& header, int32_t file, FlicDecodeState* state) {
    return DecodeDeltaFlc(header, &state->canvas, file);
}
Result DeltaFli(const FlicHeader& header, int32_t file, FlicDecodeState* state) {
    return DecodeDeltaFli(header, &state->canvas, file);
}
Result Black(const FlicHeader& header, int32_t, FlicDecodeState* state) {
    return DecodeBlack(header, &state->canvas);
}
Result ByteRun(const FlicHeader& header, int32_t file, FlicDecodeState* state) {
    return DecodeByteRun(header.width, header.height, &state->canvas, file);
}
Result FliCopy(const FlicHeader& header, int32_t file, FlicDecodeState* state) {
    return DecodeFliCopy(header.width, header.height, &state->canvas, file);
}
// The postage stamp is for thumbnails only; the picture of the frame is elsewhere.
Result PassOver(const FlicHeader&, int32_t, FlicDecodeState*) {
    return RESULT_SUCCESS;
}

struct ChunkHandler {
    uint16_t type;
    Result (*apply)(const FlicHeader& header, int32_t file, FlicDecodeState* state);
};

constexpr ChunkHandler kChunkHandlers[] = {
    {CHUNK_COLOR_256, Color256}, {CHUNK_COLOR_64, Color64}, {CHUNK_DELTA_FLC, DeltaFlc},
    {CHUNK_DELTA_FLI, DeltaFli}, {CHUNK_BLACK, Black},      {CHUNK_BYTE_RUN, ByteRun},
    {CHUNK_FLI_COPY, FliCopy},   {CHUNK_PSTAMP, PassOver},
};

const ChunkHandler* FindHandler(uint16_t type) {
    for (const ChunkHandler& h : kChunkHandlers) {
        if (h.type == type) return &h;
    }
    return nullptr;
}

// Applies the chunks of a frame record whose header ends at `*offset`; on success `*offset` is
// where the last chunk ends.
Result ApplyFrameChunks(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                        uint16_t chunks, int64_t* offset) {
    for (uint32_t c = 0; c < chunks; ++c) {
        ChunkHeader chunk{};
        Result r = ReadPayload(file, &chunk, sizeof(chunk));
        if (r != RESULT_SUCCESS) return r;
        // A chunk smaller than its own header would send the next read backwards, and a
        // crafted file could replay one chunk for ever.
        if (chunk.size < kChunkHeaderSize) return RESULT_BAD_FORMAT;
        const ChunkHandler* handler = FindHandler(chunk.type);
        if (handler == nullptr) return RESULT_BAD_FORMAT;
        r = handler->apply(header, file, state);
        if (r != RESULT_SUCCESS) return r;
        // Decoders need not stop at the end of their payload; the chunk's size says where it is.
        *offset += chunk.size;
        r = SeekTo(file, *offset);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state, uint16_t count,
                    uint16_t start) {
    uint32_t first = 0;
    Result r = FindFrameOffset(start, &first, header, file);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, first);
    if (r != RESULT_SUCCESS) return r;
    // Every record counts as one frame, whatever its type.
    int64_t recordStart = first;
    for (uint32_t f = 0; f < count; ++f) {
        FrameHeader frame{};
        r = ReadPayload(file, &frame, sizeof(frame));
        if (r != RESULT_SUCCESS) return r;
        // After its header the file sits at the first chunk, or at the end of the last one.
        int64_t position = recordStart + kFrameHeaderSize;
        if (frame.type == FRAME_TYPE) {
            r = ApplyFrameChunks(header, file, state, frame.chunks, &position);
            if (r != RESULT_SUCCESS) return r;
        }
        // The next record starts where this one ends by its size, as the frame walk has it, so
        // that many frames decoded at once meet the same records as frames decoded one at a
        // time (a frame may be padded behind its last chunk; a prefix need not sit at 128). It
        // never starts before this record's header and chunks end, so no record is replayed.
        const int64_t next = std::max(recordStart + frame.size, position);
        if (next != position && f + 1 < count) {
            r = SeekTo(file, next);
            if (r != RESULT_SUCCESS) return r;
        }
        recordStart = next;
    }
    state->framesApplied = static_cast<uint16_t>(start + count);
    return RESULT_SUCCESS;
}
