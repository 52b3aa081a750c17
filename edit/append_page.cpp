// Appending a page behind the last one: a delta against the last page when it stays smaller
// than the uncompressed picture, else the picture itself; then a new closing frame. The last
// page and page 1 come from what the module kept of the file when it is the one the module
// wrote last and nothing has changed it since; otherwise they are decoded from the file.
#include "container/file_io.h"
#include "decode/frames.h"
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

// After the append: the new last page (its rows and palette) and page 1 become what the module
// keeps of the file. `upToClosing`, when the file was the one kept, hashes the bytes in front
// of the old closing frame at `oldClosing`, which the append left as they were.
void KeepAppendedFile(const char* name, const FlicHeader& header, const uint8_t* preparedPalette,
                      FlicDecodeState* state, const ContentHash* upToClosing, uint32_t oldClosing,
                      uint32_t closingFrame, KeptHold* kept, int32_t file) {
    PreparedPaletteToRgb(preparedPalette, kept->LastPalette());
    // Without a kept page 1 the closing frame decoded it: the canvas shows it now.
    if (upToClosing == nullptr && !KeepCanvasAsFirstPage(header, state, kept)) return;
    KeepWrittenFile(name, file, closingFrame, upToClosing, oldClosing, kept);
}

// Where the new page goes (behind the last page, where the old closing frame begins), and what
// the last page and page 1 are taken from: what the module kept of the file when it is the one
// it wrote last, else the file's frame table, learnt up to there.
struct AppendPlace {
    FlicHeader onDisk{};
    FileLayout layout;
    KeptHold kept;
    ContentHash upToClosing;
    bool unchanged = false;
    uint32_t pos = 0;
};

Result FindAppendPlace(const char* name, const BitmapRecord& picture, int32_t file,
                       AppendPlace* place) {
    Result r = ReadFileHeader(file, &place->onDisk);
    if (r != RESULT_SUCCESS) return r;
    const FlicHeader& onDisk = place->onDisk;
    r = LearnLayout(onDisk, file, 0, false, &place->layout);
    if (r != RESULT_SUCCESS) return r;
    place->unchanged = TakeIfUnchanged(name, file, onDisk, place->layout.length, &place->kept,
                                       &place->upToClosing);
    if (place->unchanged) {
        place->pos = place->kept.ClosingFrame();
    } else {
        r = place->layout.table.Learn(place->layout.reader, onDisk.frames);
        if (r != RESULT_SUCCESS) return r;
        place->pos = place->layout.table.Offset(onDisk.frames);
    }
    // The new frame is no larger than the page as a full frame.
    if (place->pos > place->layout.length) return RESULT_BAD_FORMAT;
    uint32_t fullFrameEnd = 0;
    return OffsetAfter(place->pos, PictureBytes(picture) + kFullFrameOverhead, &fullFrameEnd);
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

    AppendPlace place;
    Result r = FindAppendPlace(request->fileName, *preparedPicture, file, &place);
    if (r != RESULT_SUCCESS) return r;
    const bool unchanged = place.unchanged;
    const uint32_t pos = place.pos;
    KeptHold& kept = place.kept;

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
    r = unchanged ? ShowHeldPicture(kept.LastPage(), *header, state)
                  : DecodeLearntFrames(*header, file, state, place.layout.table, header->frames);
    if (r != RESULT_SUCCESS) return r;
    state->framesApplied = header->frames;

    // The new page and the new closing frame are written over the old closing frame, and the
    // file is cut behind them; `size` ends up at the new frame's end.
    header->frames = static_cast<uint16_t>(frames + 1);
    RewritePlan plan;
    plan.start = pos;
    plan.bound = AppendedFrameBytesBound(header->width, header->height) +
                 FrameBytesBound(header->width, header->height, 0);
    plan.sizeBefore = place.onDisk.size;
    plan.patch = HeaderPatch{header->frames, header->width,   header->height,
                             header->speed,  header->oframe1, header->oframe2};
    const HeldPicture firstPage = unchanged ? kept.FirstPage() : HeldPicture{};
    uint32_t frameEnd = 0;
    r = CarryOutRewrite(
        plan,
        [&](uint32_t* end) {
            uint32_t frameSize = 0;
            const Result w = WriteAppendedFrame(&rows, state, pos, &frameSize, file);
            *end = pos + frameSize;
            return w;
        },
        [&](uint32_t end) {
            return WriteClosingFrameAt(&rows, state, *header, end, unchanged ? &firstPage : nullptr,
                                       file);
        },
        &frameEnd, file);
    if (r != RESULT_SUCCESS) return r;
    if (keeping) {
        KeepAppendedFile(request->fileName, *header, preparedPalette, state,
                         unchanged ? &place.upToClosing : nullptr, pos, frameEnd, &kept, file);
    }
    return RESULT_SUCCESS;
}
