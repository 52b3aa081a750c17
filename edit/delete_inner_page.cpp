// Deleting a page that has a frame behind it: that frame may be a delta against the deleted
// one, so it is decoded and written again as a full frame in the deleted frame's place. When the
// deleted page is page 1, the closing frame of a file that has one is renewed to lead back to
// the new page 1.
#include <algorithm>
#include <cstdint>

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "decode/frames.h"
#include "edit/closing_renewal.h"
#include "edit/delete.h"
#include "edit/edit_journal.h"
#include "encode/frame_write.h"

Result DeleteInnerPage(const DeletePageRequest& request, FlicDecodeState* state, int32_t file) {
    FlicHeader header;
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    // Past the last page: the closing frame is the one behind, and the last page goes.
    int64_t page = request.pageNumber;
    if (page > header.frames) page = header.frames;
    if (page < 1) return RESULT_BAD_FORMAT;
    const uint32_t p = static_cast<uint32_t>(page);
    // Frames 0 to p are replayed in one run whose count is 16 bits wide: a header that counts
    // 65535 frames would have its last frame replaced by an empty canvas.
    if (p + 1 > UINT16_MAX) return RESULT_BAD_FORMAT;

    uint32_t deleted = 0;    // frame p - 1
    uint32_t following = 0;  // frame p, rewritten
    uint32_t behind = 0;     // frame p + 1
    r = FindFrameOffset(p - 1, &deleted, header, file);
    if (r != RESULT_SUCCESS) return r;
    r = FindFrameOffset(p, &following, header, file);
    if (r != RESULT_SUCCESS) return r;
    r = FindFrameOffset(p + 1, &behind, header, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t length = 0;
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    if (deleted > following || following > behind || behind > length) return RESULT_BAD_FORMAT;
    const uint64_t fullFrame =
        static_cast<uint64_t>(header.width) * header.height + kFullFrameOverhead;
    if (deleted + fullFrame > kMaxFileOffset) return RESULT_BAD_FORMAT;

    FoundClosingFrame closing;
    if (p == 1) {
        r = FindClosingFrame(header, file, &closing);
        if (r != RESULT_SUCCESS) return r;
    }

    // Frames 0 to p: the canvas and palette of the frame behind the deleted one. Nothing in the
    // file has changed until this succeeded.
    r = DecodeFrames(header, file, state, static_cast<uint16_t>(p + 1), 0);
    if (r != RESULT_SUCCESS) return r;

    // One move of the tail takes it from behind the two old frames to behind the full frame.
    // Room for a larger frame is proved before anything changes, and the old frames are kept
    // until the edit is complete.
    const uint32_t rewrittenEnd = static_cast<uint32_t>(deleted + fullFrame);
    const uint32_t replaced = behind - deleted;  // the deleted frame and the one behind it
    const uint64_t finalLength = static_cast<uint64_t>(length) - replaced + fullFrame;
    EditJournal journal(file);
    r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    // A renewed closing frame is written behind the moved tail.
    r = journal.Reserve(
        closing.present
            ? std::max<uint64_t>(
                  finalLength,
                  ClosingFrameReach(header, uint64_t{closing.offset - behind} + rewrittenEnd))
            : finalLength);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(deleted, replaced);
    if (r != RESULT_SUCCESS) return r;
    r = journal.MoveTail(behind, rewrittenEnd);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, deleted);
    if (r != RESULT_SUCCESS) return r;
    r = WriteCanvasFrame(state, header.width, header.height, file);
    if (r != RESULT_SUCCESS) return r;

    const HeaderPatch patch{static_cast<uint16_t>(header.frames - 1),
                            header.width,
                            header.height,
                            header.speed,
                            header.oframe1,
                            p == 1 ? rewrittenEnd : header.oframe2};
    if (fullFrame >= replaced) {
        r = UpdateHeader(file, static_cast<uint32_t>(fullFrame - replaced), UPDATE_ADD_FRAME,
                         &patch);
    } else {
        r = UpdateHeader(file, static_cast<uint32_t>(replaced - fullFrame), UPDATE_REMOVE_FRAME,
                         &patch);
    }
    if (r != RESULT_SUCCESS) return r;
    r = closing.present ? RenewClosingFrame(&journal, closing.size, file)
                        : journal.CutTo(static_cast<uint32_t>(finalLength));
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    return RESULT_SUCCESS;
}
