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
    const uint32_t length = layout.length;
    KeptHold kept;
    ContentHash upToClosing;
    const bool unchanged =
        TakeIfUnchanged(request->fileName, file, onDisk, length, &kept, &upToClosing);
    // Behind the last page, where the old closing frame begins and the new page goes.
    uint32_t pos = 0;
    if (unchanged) {
        pos = kept.ClosingFrame();
    } else {
        r = layout.table.Learn(layout.reader, onDisk.frames);
        if (r != RESULT_SUCCESS) return r;
        pos = layout.table.Offset(onDisk.frames);
    }
    const uint64_t pictureBytes = PictureBytes(*preparedPicture);
    // The new frame is no larger than the page as a full frame.
    uint32_t fullFrameEnd = 0;
    if (pos > length) return RESULT_BAD_FORMAT;
    r = OffsetAfter(pos, pictureBytes + kFullFrameOverhead, &fullFrameEnd);
    if (r != RESULT_SUCCESS) return r;
    const bool keeping = unchanged || MakeRoomToKeep(*header, &kept);
    const KeptRows newLastPage = keeping ? kept.LastPageRows() : KeptRows{};

    // The new page and the new closing frame are written over the old closing frame, and the
    // file is cut behind them.
    const uint64_t newFrames = AppendedFrameBytesBound(header->width, header->height) +
                               FrameBytesBound(header->width, header->height, 0);
    EditJournal journal(file);
    r = BeginRewrite(&journal, pos, newFrames);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, pos);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(0, FRAME_TYPE, kAppendedFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;
    r = WritePreparedPalette(preparedPalette, file);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t pictureChunk = pos + kAppendedFrameOverhead;
    r = WriteChunkHeader(0, CHUNK_DELTA_FLC, file);
    if (r != RESULT_SUCCESS) return r;

    // The canvas shows the last page, which the delta starts from.
    if (unchanged) {
        r = ShowHeldPicture(kept.LastPage(), *header, state);
        state->framesApplied = static_cast<uint16_t>(frames);
    } else {
        r = DecodeLearntFrames(*header, file, state, layout.table, static_cast<uint16_t>(frames));
    }
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, pictureChunk);
    if (r != RESULT_SUCCESS) return r;
    uint32_t chunkSize = 0;
    r = WriteDeltaChunkKept(request, preparedPalette, preparedPicture, &chunkSize, &state->canvas,
                            newLastPage, file);
    if (r == RESULT_DELTA_TOO_LARGE) {
        r = SeekTo(file, pictureChunk);
        if (r != RESULT_SUCCESS) return r;
        chunkSize = static_cast<uint32_t>(pictureBytes) + kChunkHeaderSize;
        r = WriteChunkHeader(chunkSize, CHUNK_FLI_COPY, file);
        if (r != RESULT_SUCCESS) return r;
        r = WriteCopyRowsKept(request, preparedPalette, preparedPicture, newLastPage, file);
    }
    if (r != RESULT_SUCCESS) return r;

    const uint32_t frameSize = chunkSize + kAppendedFrameOverhead;
    r = SeekTo(file, pos);
    if (r != RESULT_SUCCESS) return r;
    r = WriteFrameHeader(frameSize, FRAME_TYPE, kAppendedFrameChunks, file);
    if (r != RESULT_SUCCESS) return r;

    header->frames = static_cast<uint16_t>(frames + 1);
    const HeaderPatch patch{header->frames, header->width,   header->height,
                            header->speed,  header->oframe1, header->oframe2};
    // The new frame took the place of the old closing frame: `size` ends up at its end.
    r = PatchHeader(file, ChangeOfLength(onDisk.size, uint64_t{pos} + frameSize), patch);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t frameEnd = pos + frameSize;
    r = SeekTo(file, frameEnd);
    if (r != RESULT_SUCCESS) return r;
    const HeldPicture firstPage = unchanged ? kept.FirstPage() : HeldPicture{};
    r = WriteClosingFrameAt(request, state, preparedPalette, preparedPicture, *header, frameEnd,
                            unchanged ? &firstPage : nullptr, file);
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
