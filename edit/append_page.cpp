// Appending a page behind the last one: a delta against the last page when it stays smaller
// than the uncompressed picture, else the picture itself; then a new closing frame. The last
// page and page 1 come from what the module kept of the file when it is the one the module
// wrote last and nothing has changed it since; otherwise they are decoded from the file.
#include "container/file_io.h"
#include "decode/frames.h"
#include "edit/cut_file.h"
#include "edit/edit_plan.h"
#include "edit/empty_animation.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"

namespace {

constexpr uint16_t kAppendedFrameChunks = 2;  // COLOR_256 and the picture chunk

// The appended frame at `at`, the canvas showing the last page: COLOR_256, then a DELTA_FLC
// chunk, or FLI_COPY when the delta outgrows the picture. `frameSize` receives its size.
Result WriteAppendedFrame(HostRows* rows, FlicDecodeState* state, uint32_t at, uint32_t* frameSize,
                          int32_t file) {
    Result r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(0, FRAME_TYPE, kAppendedFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    r = WritePreparedPalette(rows->palette(), file);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t pictureChunk = at + kAppendedFrameOverhead;
    r = WriteChunkHeader(0, CHUNK_DELTA_FLC, file);
    if (r != RESULT_SUCCESS) return r;
    // The delta writer puts its own header in front of its lines.
    r = SeekTo(file, pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    uint32_t chunkSize = 0;
    r = WriteDeltaChunk(rows, &chunkSize, &state->canvas, file);
    if (r == RESULT_DELTA_TOO_LARGE) {
        r = SeekTo(file, pictureChunk);
        if (r != RESULT_SUCCESS) return r;
        chunkSize = static_cast<uint32_t>(PictureBytes(*rows->prepared())) + kChunkHeaderSize;
        r = WriteChunkHeader(chunkSize, CHUNK_FLI_COPY, file);
        if (r != RESULT_SUCCESS) return r;
        r = WriteCopyRows(rows, file);
    }
    if (r != RESULT_SUCCESS) return r;
    *frameSize = chunkSize + kAppendedFrameOverhead;
    r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    return WriteFrameHeader(*frameSize, FRAME_TYPE, kAppendedFrameChunks, file);
}

}  // namespace

Result AppendPage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                  BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file) {
    const uint32_t frames = header->frames;
    if (frames == 0) {
        return WriteIntoEmptyAnimation(request, header, preparedPalette, preparedPicture, state,
                                       file);
    }
    // A count the header cannot hold would make the whole file unreadable.
    if (frames >= kMaxFrames) return RESULT_BAD_FORMAT;

    FlicHeader onDisk;
    Result r = ReadFileHeader(file, &onDisk);
    if (r != RESULT_SUCCESS) return r;
    FileLayout layout;
    r = LearnLayout(onDisk, file, 0, false, &layout);
    if (r != RESULT_SUCCESS) return r;
    KeptHold kept;
    ContentHash upToClosing;
    const bool unchanged =
        TakeIfUnchanged(request->fileName, file, onDisk, layout.length, &kept, &upToClosing);
    // Behind the last page, where the old closing frame begins and the new page goes.
    uint32_t pos = 0;
    if (unchanged) {
        pos = kept.ClosingFrame();
    } else {
        r = layout.table.Learn(layout.reader, onDisk.frames);
        if (r != RESULT_SUCCESS) return r;
        pos = layout.table.Offset(onDisk.frames);
    }
    // The new frame is no larger than the page as a full frame.
    uint32_t fullFrameEnd = 0;
    if (pos > layout.length) return RESULT_BAD_FORMAT;
    r = OffsetAfter(pos, PictureBytes(*preparedPicture) + kFullFrameOverhead, &fullFrameEnd);
    if (r != RESULT_SUCCESS) return r;

    // The page is written as a delta, perhaps as the picture after it, and in the closing frame:
    // its rows are held, where the module keeps the new last page when it keeps the file.
    const bool keeping = unchanged || MakeRoomToKeep(*header, &kept);
    HostRows rows(request, preparedPalette, preparedPicture);
    if (keeping) {
        rows.HoldIn(kept.LastPageRows());
    } else {
        r = rows.Hold();
        if (r != RESULT_SUCCESS) return r;
    }
    // The canvas shows the last page, which the delta starts from.
    if (unchanged) {
        r = ShowHeldPicture(kept.LastPage(), *header, state);
        state->framesApplied = static_cast<uint16_t>(frames);
    } else {
        r = DecodeLearntFrames(*header, file, state, layout.table, static_cast<uint16_t>(frames));
    }
    if (r != RESULT_SUCCESS) return r;

    // The new page and the new closing frame are written over the old closing frame, and the
    // file is cut behind them.
    EditJournal journal(file);
    r = BeginRewrite(&journal, pos,
                     AppendedFrameBytesBound(header->width, header->height) +
                         FrameBytesBound(header->width, header->height, 0));
    if (r != RESULT_SUCCESS) return r;
    uint32_t frameSize = 0;
    r = WriteAppendedFrame(&rows, state, pos, &frameSize, file);
    if (r != RESULT_SUCCESS) return r;
    header->frames = static_cast<uint16_t>(frames + 1);
    const HeaderPatch patch{header->frames, header->width,   header->height,
                            header->speed,  header->oframe1, header->oframe2};
    // The new frame took the place of the old closing frame: `size` ends up at its end.
    const uint32_t frameEnd = pos + frameSize;
    r = PatchHeader(file, ChangeOfLength(onDisk.size, frameEnd), patch);
    if (r != RESULT_SUCCESS) return r;
    const HeldPicture firstPage = unchanged ? kept.FirstPage() : HeldPicture{};
    r = WriteClosingFrameAt(&rows, state, *header, frameEnd, unchanged ? &firstPage : nullptr,
                            file);
    if (r != RESULT_SUCCESS) return r;
    r = CutBehindFrame(file, frameEnd);
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();

    if (keeping) {
        PreparedPaletteToRgb(preparedPalette, kept.LastPalette());
        // Without a kept page 1 the closing frame decoded it: the canvas shows it now.
        if (!unchanged && !KeepCanvasAsFirstPage(*header, state, &kept)) return RESULT_SUCCESS;
        // The bytes before the old closing frame are as they were; only the rest is read.
        KeepWrittenFile(request->fileName, file, frameEnd, unchanged ? &upToClosing : nullptr, pos,
                        &kept);
    }
    return RESULT_SUCCESS;
}
