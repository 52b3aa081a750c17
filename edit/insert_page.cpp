// Inserting a page before page N: the new page as a full frame, then old page N as a full frame
// of its own picture, since its delta referred to the page that is now in front of it.
#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "container/record_reader.h"
#include "container/shift.h"
#include "decode/frames.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "encode/stamp_write.h"

namespace {

// Only the first frame carries a postage stamp: the old page 1 gives up its PSTAMP chunk before
// it moves back to page 2. `removed` receives the bytes the frame lost.
Result RemoveFirstFrameStamp(const FlicHeader& header, uint32_t start, int32_t file,
                             uint32_t* removed) {
    *removed = 0;
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // The whole record is checked before anything is cut.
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
            const uint32_t chunkStart = static_cast<uint32_t>(chunk.offset);
            const uint32_t size = chunk.header.size;
            ShiftFileTail(file, chunkStart + size, chunkStart);
            const HeaderPatch patch{header.frames, header.width,   header.height,
                                    header.speed,  header.oframe1, header.oframe2 - size};
            r = UpdateHeader(file, size, UPDATE_REMOVE_FRAME, &patch);
            if (r != RESULT_SUCCESS) return r;
            FrameHeader frame = record.header;
            frame.size -= size;
            frame.chunks -= 1;
            r = SeekTo(file, start);
            if (r != RESULT_SUCCESS) return r;
            r = WriteRecord(file, &frame, sizeof(frame));
            if (r != RESULT_SUCCESS) return r;
            *removed = size;
            return RESULT_SUCCESS;
        }
        at = chunk.end;
    }
    return RESULT_SUCCESS;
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
    // A count the header cannot hold would make the whole file unreadable.
    if (frames >= kMaxFrames) return RESULT_BAD_FORMAT;
    const uint32_t n = static_cast<uint32_t>(page);

    uint32_t start = 0;
    Result r = FindFrameOffset(n - 1, &start, *header, file);
    if (r != RESULT_SUCCESS) return r;
    // The walk checks every record up to old page N before anything changes.
    uint32_t end = 0;
    r = FindFrameOffset(n, &end, *header, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t length = 0;
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    if (start > end || end > length) return RESULT_BAD_FORMAT;
    // The canvas shows old page N before anything changes (its stamp is not part of its
    // picture), so that a file the decoder refuses is left as it was.
    r = DecodeFrames(*header, file, state, static_cast<uint16_t>(n), 0);
    if (r != RESULT_SUCCESS) return r;

    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (n == 1) {
        uint32_t removed = 0;
        r = RemoveFirstFrameStamp(*header, start, file, &removed);
        if (r != RESULT_SUCCESS) return r;
        end -= removed;
        if (request->stampSource != nullptr) {
            r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    if (start > end || end > length) return RESULT_BAD_FORMAT;

    const uint64_t fullFrame = PictureBytes(*preparedPicture) + kFullFrameOverhead;
    const uint64_t newFrame = stampSize + fullFrame;
    const uint64_t written = newFrame + fullFrame;
    if (start + written > kMaxFileOffset) return RESULT_BAD_FORMAT;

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
