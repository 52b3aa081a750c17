// Inserting a page before page N: the new page as a full frame, then old page N as a full frame
// of its own picture, since its delta referred to the page that is now in front of it.
#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "container/record_reader.h"
#include "container/shift.h"
#include "decode/frames.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "encode/stamp_write.h"

namespace {

// Where the old page 1 keeps its postage stamp; a size of 0 when it has none.
struct StampChunk {
    uint32_t offset = 0;
    uint32_t size = 0;
    FrameHeader frame{};
};

// Only reads: the frame at `start` is checked by the record reader and its PSTAMP chunk found
// before anything in the file changes.
Result FindFirstFrameStamp(uint32_t start, int32_t file, StampChunk* stamp) {
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    RecordSpan record;
    r = reader.ReadRecord(start, &record);
    if (r != RESULT_SUCCESS) return r;
    if (record.header.type != FRAME_TYPE || !HasChunkType(record, CHUNK_PSTAMP)) {
        return RESULT_SUCCESS;
    }
    uint64_t at = record.offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < record.header.chunks; ++c) {
        ChunkSpan chunk;
        r = reader.ReadChunk(record, at, &chunk);
        if (r != RESULT_SUCCESS) return r;
        if (chunk.header.type == CHUNK_PSTAMP) {
            stamp->offset = static_cast<uint32_t>(chunk.offset);
            stamp->size = chunk.header.size;
            stamp->frame = record.header;
            return RESULT_SUCCESS;
        }
        at = chunk.end;
    }
    return RESULT_SUCCESS;
}

// Only the first frame carries a postage stamp: the old page 1 gives up its PSTAMP chunk before
// it moves back to page 2.
Result CutFirstFrameStamp(const FlicHeader& header, uint32_t start, const StampChunk& stamp,
                          int32_t file) {
    if (stamp.size == 0) return RESULT_SUCCESS;
    ShiftFileTail(file, stamp.offset + stamp.size, stamp.offset);
    const HeaderPatch patch{header.frames, header.width,   header.height,
                            header.speed,  header.oframe1, header.oframe2 - stamp.size};
    Result r = UpdateHeader(file, stamp.size, UPDATE_REMOVE_FRAME, &patch);
    if (r != RESULT_SUCCESS) return r;
    FrameHeader frame = stamp.frame;
    frame.size -= stamp.size;
    frame.chunks -= 1;
    r = SeekTo(file, start);
    if (r != RESULT_SUCCESS) return r;
    return WriteRecord(file, &frame, sizeof(frame));
}

}  // namespace

Result InsertPage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                  BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file) {
    const uint32_t frames = header->frames;
    // 0 or less inserts before page 1; past the last page (F + 1 included) appends.
    int64_t page = request->pageNumber;
    if (page < 1) page = 1;
    if (page > frames) {
        return AppendPage(request, header, preparedPalette, preparedPicture, state, file);
    }
    ForgetLastWritten();
    // A count the header cannot hold would make the whole file unreadable.
    if (frames >= kMaxFrames) return RESULT_BAD_FORMAT;
    const uint32_t n = static_cast<uint32_t>(page);

    uint32_t start = 0;
    Result r = FindFrameOffset(n - 1, &start, *header, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t length = 0;
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    if (start > length) return RESULT_BAD_FORMAT;

    // Everything that can refuse the insert is read or made before the file changes.
    StampChunk oldStamp;
    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (n == 1) {
        r = FindFirstFrameStamp(start, file, &oldStamp);
        if (r != RESULT_SUCCESS) return r;
        if (request->stampSource != nullptr) {
            r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    uint32_t oldEnd = 0;
    r = FindFrameOffset(n, &oldEnd, *header, file);
    if (r != RESULT_SUCCESS) return r;
    if (start > oldEnd || oldEnd > length) return RESULT_BAD_FORMAT;
    // Behind old page N once its stamp is gone.
    const uint32_t end = oldEnd - oldStamp.size;

    const uint64_t fullFrame = PictureBytes(*preparedPicture) + kFullFrameOverhead;
    const uint64_t newFrame = stampSize + fullFrame;
    const uint64_t written = newFrame + fullFrame;
    if (start + written > kMaxFileOffset) return RESULT_BAD_FORMAT;

    // The canvas shows old page N before anything moves; its stamp plays no part in it.
    r = DecodeFrames(*header, file, state, static_cast<uint16_t>(n), 0);
    if (r != RESULT_SUCCESS) return r;
    r = CutFirstFrameStamp(*header, start, oldStamp, file);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t gapEnd = static_cast<uint32_t>(start + written);
    const uint32_t growth = gapEnd - end;  // wraps when the old frame was the larger
    ShiftFileTail(file, end, gapEnd);
    r = WritePageFullFrame(request, preparedPalette, preparedPicture, &stamp, stampSize, start,
                           file);
    if (r != RESULT_SUCCESS) return r;

    const uint32_t newFrameEnd = static_cast<uint32_t>(start + newFrame);
    const HeaderPatch patch{static_cast<uint16_t>(frames + 1),
                            header->width,
                            header->height,
                            header->speed,
                            header->oframe1,
                            n == 1 ? newFrameEnd : header->oframe2};
    r = UpdateHeader(file, growth, UPDATE_ADD_FRAME, &patch);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, newFrameEnd);
    if (r != RESULT_SUCCESS) return r;
    return WriteCanvasFrame(state, header->width, header->height, file);
}
