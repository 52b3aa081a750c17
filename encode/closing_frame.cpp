// The closing frame: a delta from the last page back to the first, behind the last counted
// frame, so that a player looping the animation returns to the first page and goes on with the
// second frame. When the first page has other colours than the last, the frame carries the
// first page's palette ahead of the delta; a player keeps the palette it was given last, so
// without it the first page would come back in the last page's colours.
#include <cstring>

#include "container/file_io.h"
#include "container/frame_table.h"
#include "container/header_write.h"
#include "container/owners.h"
#include "decode/frames.h"
#include "encode/delta_chunk.h"
#include "encode/frame_write.h"
#include "host/kernel.h"

namespace {

constexpr uint16_t kClosingFrameChunks = 1;
constexpr uint16_t kClosingFrameChunksWithPalette = 2;

}  // namespace

Result ShowHeldPicture(const HeldPicture& picture, const FlicHeader& header,
                       FlicDecodeState* state) {
    const int32_t width = header.width;
    for (int32_t y = 0; y < header.height; ++y) {
        const Result put =
            PutBitmapRow(&state->canvas, picture.pixels + static_cast<size_t>(y) * width, y, width);
        if (put != RESULT_SUCCESS) return put;
    }
    std::memcpy(state->palette, picture.palette, kPaletteBytes);
    return RESULT_SUCCESS;
}

Result WriteClosingFrameAt(SaveRequest* request, FlicDecodeState* state, uint8_t* preparedPalette,
                           BitmapRecord* preparedPicture, const FlicHeader& header,
                           uint32_t frameStart, const HeldPicture* firstPage, int32_t file) {
    HostRows rows(request, preparedPalette, preparedPicture);
    return WriteClosingFrameAt(&rows, state, header, frameStart, firstPage, file);
}

Result WriteClosingFrameAt(HostRows* rows, FlicDecodeState* state, const FlicHeader& header,
                           uint32_t frameStart, const HeldPicture* firstPage, int32_t file) {
    const uint32_t chunkStart = frameStart + kFrameHeaderSize;

    Result r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(kFrameHeaderSize, FRAME_TYPE, kClosingFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(0, CHUNK_DELTA_FLC, file);
    if (r != RESULT_SUCCESS) return r;

    // The canvas becomes the first page, the picture the closing delta leads to.
    // Page 1 as the caller holds it, else as the file has it.
    r = firstPage != nullptr ? ShowHeldPicture(*firstPage, header, state)
                             : DecodeFrames(header, file, state, 1, 0);
    if (r != RESULT_SUCCESS) return r;

    r = SeekTo(file, chunkStart);
    if (r != RESULT_SUCCESS) return r;
    uint8_t lastColours[kPaletteBytes];
    PreparedPaletteToRgb(rows->palette(), lastColours);
    const bool carriesPalette = std::memcmp(lastColours, state->palette, kPaletteBytes) != 0;
    uint32_t chunksSize = 0;
    if (carriesPalette) {
        r = WriteFullPaletteChunk(state->palette, file);
        if (r != RESULT_SUCCESS) return r;
        chunksSize = kFullPaletteChunkSize;
    }
    uint32_t deltaSize = 0;
    r = WriteDeltaChunkBetween(rows, &deltaSize, &state->canvas, 0, DeltaDirection::kPageToCanvas,
                               file);
    if (r != RESULT_SUCCESS) return r;
    chunksSize += deltaSize;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t frameSize = kFrameHeaderSize + chunksSize;
    r = WriteFrameHeader(frameSize, FRAME_TYPE,
                         carriesPalette ? kClosingFrameChunksWithPalette : kClosingFrameChunks,
                         file);
    if (r != RESULT_SUCCESS) return r;
    return UpdateHeader(file, frameSize, UPDATE_GROW, nullptr);
}

Result WriteClosingFrame(SaveRequest* request, FlicDecodeState* state, uint8_t* preparedPalette,
                         BitmapRecord* preparedPicture, const FlicHeader& header, int32_t file) {
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    FrameTable table;
    r = table.Reset(header, header.frames);
    if (r != RESULT_SUCCESS) return r;
    // A first frame inside the file header is no frame, however many pages there are.
    if (table.Offset(0) < kFlicHeaderSize) return RESULT_BAD_FORMAT;
    r = table.Learn(reader, header.frames);
    if (r != RESULT_SUCCESS) return r;
    return WriteClosingFrameAt(request, state, preparedPalette, preparedPicture, header,
                               table.Offset(header.frames), nullptr, file);
}

Result WriteClosingFrameOfFile(const FlicHeader& header, uint32_t frameStart, uint32_t* frameSize,
                               int32_t file) {
    // Only reads until both pages are known: the last page as the delta's picture before, page 1
    // as the picture after.
    ScratchState last;
    Result r = last.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    r = DecodeFrames(header, file, last.get(), header.frames, 0);
    if (r != RESULT_SUCCESS) return r;
    ScratchState first;
    r = first.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    r = DecodeFrames(header, file, first.get(), 1, 0);
    if (r != RESULT_SUCCESS) return r;

    const bool carriesPalette =
        std::memcmp(first.get()->palette, last.get()->palette, kPaletteBytes) != 0;
    const uint16_t chunks = carriesPalette ? kClosingFrameChunksWithPalette : kClosingFrameChunks;
    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(kFrameHeaderSize, FRAME_TYPE, chunks, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t chunksSize = 0;
    if (carriesPalette) {
        r = WriteFullPaletteChunk(first.get()->palette, file);
        if (r != RESULT_SUCCESS) return r;
        chunksSize = kFullPaletteChunkSize;
    }
    uint32_t deltaSize = 0;
    r = WriteDeltaChunkBetweenCanvases(&last.get()->canvas, &first.get()->canvas, &deltaSize, file);
    if (r != RESULT_SUCCESS) return r;
    chunksSize += deltaSize;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    *frameSize = kFrameHeaderSize + chunksSize;
    return WriteFrameHeader(*frameSize, FRAME_TYPE, chunks, file);
}
