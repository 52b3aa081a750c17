/*
 * Writes full frames into an open file, stopping at the first call that fails and returning its
 * result. Sizes precede the data they describe, so byte counts are worked out from the prepared
 * picture first. After one seek, head, palette and rows follow without gaps; the canvas frame gets
 * its own seek.
 */
#include "edit/page_frames.h"

#include "container/file_io.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

namespace {
constexpr uint16_t kChunksWithStamp = 3;
constexpr uint16_t kChunksWithoutStamp = 2;
}  // namespace

uint64_t PictureBytes(const BitmapRecord& picture) {
    // Widened before multiplying: 70000 x 70000 is 4900000000, which 32 bits would wrap to
    // 605032704.
    return static_cast<uint64_t>(static_cast<uint32_t>(picture.width)) *
           static_cast<uint32_t>(picture.height);
}

uint16_t PageFrameChunks(uint32_t stampSize) {
    return stampSize != 0 ? kChunksWithStamp : kChunksWithoutStamp;
}

Result WriteFrameHead(uint32_t frameSize, ScratchBitmap* stamp, uint32_t stampSize, int32_t file) {
    Result r = WriteFrameHeader(frameSize, FRAME_TYPE, PageFrameChunks(stampSize), file);
    if (r != RESULT_SUCCESS) return r;
    if (stampSize != 0) {
        r = WriteStampChunk(stamp->get(), stampSize, file);
        if (r != RESULT_SUCCESS) return r;
    }
    stamp->Free();
    return RESULT_SUCCESS;
}

Result WritePreparedPalette(const uint8_t* preparedPalette, int32_t file) {
    uint8_t rgb[kPaletteBytes];
    PreparedPaletteToRgb(preparedPalette, rgb);
    return WriteFullPaletteChunk(rgb, file);
}

Result WritePageFullFrame(HostRows* rows, ScratchBitmap* stamp, uint32_t stampSize, uint32_t at,
                          int32_t file) {
    // Narrowing relies on the caller having checked the 64-bit size, as ReplacePage does through
    // OffsetAfter.
    const uint32_t pictureBytes = static_cast<uint32_t>(PictureBytes(*rows->prepared()));
    Result r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    // A 320 x 200 page without a stamp gives 64000 + 0 + 800 = 64800 bytes.
    r = WriteFrameHead(pictureBytes + stampSize + kFullFrameOverhead, stamp, stampSize, file);
    if (r != RESULT_SUCCESS) return r;
    r = WritePreparedPalette(rows->palette(), file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(pictureBytes + kChunkHeaderSize, CHUNK_FLI_COPY, file);
    if (r != RESULT_SUCCESS) return r;
    return WriteCopyRows(rows, file);
}

Result WritePageThenCanvasFrame(HostRows* rows, ScratchBitmap* stamp, uint32_t stampSize,
                                uint32_t at, uint32_t canvasAt, FlicDecodeState* state,
                                const FlicHeader& header, int32_t file) {
    Result r = WritePageFullFrame(rows, stamp, stampSize, at, file);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, canvasAt);
    if (r != RESULT_SUCCESS) return r;
    // The canvas must be decoded beforehand, since the writes above may cover the frames it comes
    // from.
    return WriteCanvasFrame(state, header.width, header.height, file);
}
