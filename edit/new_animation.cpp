// A complete one-page animation from offset 128: the first frame with an optional postage stamp,
// the full palette and the run-length coded picture, then the closing frame.
#include <cstring>

#include "container/file_io.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

namespace {

constexpr uint16_t kNewFileHeaderFlags = 3;
constexpr uint16_t kSavedDepth = 8;

// The header that describes the one-page file, for the closing frame to find its place behind
// page 1.
FlicHeader OnePageHeader(const BitmapRecord& source) {
    FlicHeader header;
    std::memset(&header, 0, sizeof(header));
    header.size = kFlicHeaderSize;
    header.type = FLIC_TYPE_FLC;
    header.frames = 1;
    header.width = static_cast<uint16_t>(source.width);
    header.height = static_cast<uint16_t>(source.height);
    header.depth = kSavedDepth;
    header.flags = kNewFileHeaderFlags;
    header.oframe1 = kFlicHeaderSize;
    return header;
}

// Page 1 at `frameStart`: the frame head with the stamp, the full palette and the page as
// BYTE_RUN lines. Sizes are not known before the picture is packed: placeholders first, patched
// once it is. `frameEnd` receives where the frame ends.
Result WriteRunLengthPage(HostRows* rows, ScratchBitmap* stamp, uint32_t stampSize,
                          uint32_t frameStart, uint32_t* frameEnd, int32_t file) {
    Result r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHead(0, stamp, stampSize, file);
    if (r != RESULT_SUCCESS) return r;
    r = WritePreparedPalette(rows->palette(), file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t pictureChunk = 0;
    r = CurrentPosition(file, &pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(0, CHUNK_BYTE_RUN, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t payload = 0;
    r = WriteByteRunRows(rows, &payload, file);
    if (r != RESULT_SUCCESS) return r;
    r = CurrentPosition(file, frameEnd);
    if (r != RESULT_SUCCESS) return r;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(payload + stampSize + kFullFrameOverhead, FRAME_TYPE,
                         PageFrameChunks(stampSize), file);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    return WriteChunkHeader(payload + kChunkHeaderSize, CHUNK_BYTE_RUN, file);
}

}  // namespace

Result WriteNewAnimation(SaveRequest* request, uint8_t* preparedPalette, FlicDecodeState* state,
                         BitmapRecord* preparedPicture, uint32_t sizeOnDisk, int32_t file) {
    const uint32_t frameStart = kFlicHeaderSize;
    Result r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (request->stampSource != nullptr) {
        r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    // The page is written twice, run-length coded and in the closing frame's delta: its rows
    // are held.
    HostRows rows(request, preparedPalette, preparedPicture);
    r = rows.Hold();
    if (r != RESULT_SUCCESS) return r;
    // Page 1 and the closing frame are written over the old animation from offset 128 on, and
    // the file is cut behind them; `size` goes to the end of the first frame, whatever the
    // header held before.
    const auto width = static_cast<uint32_t>(preparedPicture->width);
    const auto height = static_cast<uint32_t>(preparedPicture->height);
    RewritePlan plan;
    plan.start = frameStart;
    plan.bound = FrameBytesBound(width, height, stampSize) + FrameBytesBound(width, height, 0);
    plan.sizeBefore = sizeOnDisk;
    plan.patch = HeaderPatch{
        1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, frameStart, 0};
    plan.oframe2AtEnd = true;
    const FlicHeader onePage = OnePageHeader(*request->bitmap);
    uint32_t frameEnd = 0;
    r = CarryOutRewrite(
        plan,
        [&](uint32_t* end) {
            return WriteRunLengthPage(&rows, &stamp, stampSize, frameStart, end, file);
        },
        [&](uint32_t end) {
            return WriteClosingFrameAt(&rows, state, onePage, end, nullptr, file);
        },
        &frameEnd, file);
    if (r != RESULT_SUCCESS) return r;
    // The closing frame left page 1 on the canvas.
    KeepOnePageFile(request->fileName, file, onePage, frameEnd, state);
    return RESULT_SUCCESS;
}
