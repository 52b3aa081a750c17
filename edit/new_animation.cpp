// A complete one-page animation from offset 128: the first frame with an optional postage stamp,
// the full palette and the run-length coded picture, then the closing frame.
#include <cstring>

#include "container/file_io.h"
#include "container/header_write.h"
#include "edit/cut_file.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "encode/stamp_write.h"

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
    // Page 1 and the closing frame are written over the old animation from offset 128 on, and
    // the file is cut behind them.
    const auto width = static_cast<uint32_t>(preparedPicture->width);
    const auto height = static_cast<uint32_t>(preparedPicture->height);
    const uint64_t newFrames =
        FrameBytesBound(width, height, stampSize) + FrameBytesBound(width, height, 0);
    // The page is written twice, run-length coded and in the closing frame's delta: its rows
    // are held.
    HostRows rows(request, preparedPalette, preparedPicture);
    r = rows.Hold();
    if (r != RESULT_SUCCESS) return r;
    EditJournal journal(file);
    r = BeginRewrite(&journal, frameStart, newFrames);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    // Sizes are not known before the picture is packed: placeholders now, patched below.
    r = WriteFrameHead(0, &stamp, stampSize, file);
    if (r != RESULT_SUCCESS) return r;
    r = WritePreparedPalette(preparedPalette, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t pictureChunk = 0;
    r = CurrentPosition(file, &pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(0, CHUNK_BYTE_RUN, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t payload = 0;
    r = WriteByteRunRows(&rows, &payload, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t frameEnd = 0;
    r = CurrentPosition(file, &frameEnd);
    if (r != RESULT_SUCCESS) return r;

    r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(payload + stampSize + kFullFrameOverhead, FRAME_TYPE,
                         PageFrameChunks(stampSize), file);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(payload + kChunkHeaderSize, CHUNK_BYTE_RUN, file);
    if (r != RESULT_SUCCESS) return r;

    // The delta brings `size` to the end of the first frame, whatever the header held before.
    const HeaderPatch patch{1,
                            static_cast<uint16_t>(preparedPicture->width),
                            static_cast<uint16_t>(preparedPicture->height),
                            0,
                            frameStart,
                            frameEnd};
    r = PatchHeader(file, ChangeOfLength(sizeOnDisk, frameEnd), patch);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, frameEnd);
    if (r != RESULT_SUCCESS) return r;
    const FlicHeader onePage = OnePageHeader(*request->bitmap);
    r = WriteClosingFrameAt(&rows, state, onePage, frameEnd, nullptr, file);
    if (r != RESULT_SUCCESS) return r;
    r = CutBehindFrame(file, frameEnd);
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    // The closing frame left page 1 on the canvas.
    KeepOnePageFile(request->fileName, file, onePage, frameEnd, state);
    return RESULT_SUCCESS;
}
