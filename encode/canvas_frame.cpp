// A full frame made from a decoding state alone: its palette and its canvas uncompressed.
#include "container/file_io.h"
#include "container/owners.h"
#include "encode/frame_write.h"
#include "encode/payload_write.h"

namespace {

constexpr uint16_t kFullFrameChunks = 2;  // COLOR_256 and FLI_COPY

// The sizes are 32-bit fields: even the largest picture a header can describe fits them exactly.
static_assert(uint64_t{UINT16_MAX} * UINT16_MAX + kFullFrameOverhead <= UINT32_MAX);

}  // namespace

Result WriteCanvasFrame(FlicDecodeState* state, uint16_t width, uint16_t height, int32_t file) {
    const uint32_t pixels = static_cast<uint32_t>(width) * height;
    Result r = WriteFrameHeader(pixels + kFullFrameOverhead, FRAME_TYPE, kFullFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFullPaletteChunk(state->palette, file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(pixels + kChunkHeaderSize, CHUNK_FLI_COPY, file);
    if (r != RESULT_SUCCESS) return r;

    KernelBlock row(width > 0 ? width : 1);
    if (!row.ok()) return RESULT_NO_MEMORY;
    for (int32_t y = 0; y < height; ++y) {
        r = GetBitmapRow(&state->canvas, row.get(), y, width);
        if (r != RESULT_SUCCESS) return r;
        r = WritePayloadBytes(file, row.get(), width);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
