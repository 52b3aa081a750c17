// The closing frame: a delta from the last page back to the first, behind the last counted
// frame, so that a player looping the animation returns to the first page and goes on with the
// second frame.
#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "decode/frames.h"
#include "encode/delta_chunk.h"
#include "encode/frame_write.h"

namespace {

constexpr uint16_t kClosingFrameChunks = 1;

}  // namespace

Result WriteClosingFrame(SaveRequest* request, FlicDecodeState* state, uint8_t* preparedPalette,
                         BitmapRecord* preparedPicture, const FlicHeader& header, int32_t file) {
    uint32_t end = 0;
    Result r = FindFrameOffset(header.frames, &end, header, file);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t frameStart = end;
    const uint32_t chunkStart = frameStart + kFrameHeaderSize;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(kFrameHeaderSize, FRAME_TYPE, kClosingFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(0, CHUNK_DELTA_FLC, file);
    if (r != RESULT_SUCCESS) return r;

    // The canvas becomes the first page, the picture the closing delta leads to.
    r = DecodeFrames(header, file, state, 1, 0);
    if (r != RESULT_SUCCESS) return r;

    r = SeekTo(file, chunkStart);
    if (r != RESULT_SUCCESS) return r;
    uint32_t chunkSize = 0;
    r = WriteDeltaChunkBetween(request, preparedPalette, preparedPicture, &chunkSize,
                               &state->canvas, 0, DeltaDirection::kPageToCanvas, file);
    if (r != RESULT_SUCCESS) return r;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t frameSize = kFrameHeaderSize + chunkSize;
    r = WriteFrameHeader(frameSize, FRAME_TYPE, kClosingFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    return UpdateHeader(file, frameSize, UPDATE_GROW, nullptr);
}
