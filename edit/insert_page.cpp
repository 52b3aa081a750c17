// Inserting a page before page N: the new page as a full frame, then old page N as a full frame
// of its own picture, since its delta referred to the page that is now in front of it. A new
// page 1 also renews the closing frame of a file that has one, since it leads back to page 1.
#include <algorithm>

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "decode/frames.h"
#include "edit/closing_renewal.h"
#include "edit/edit_journal.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "stamp/stamp_read.h"
#include "stamp/stamp_write.h"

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

    // The old page N is written again as a full frame, without the postage stamp that only the
    // first frame carries; its old frame is written over whole, so nothing of it is cut first.
    // Everything that can refuse the insert is read or made before the file changes.
    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    FoundClosingFrame closing;
    if (n == 1) {
        r = CheckFirstFrameStamp(start, file);
        if (r != RESULT_SUCCESS) return r;
        r = FindClosingFrame(*header, file, &closing);
        if (r != RESULT_SUCCESS) return r;
        if (request->stampSource != nullptr) {
            r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    uint32_t end = 0;
    r = FindFrameOffset(n, &end, *header, file);
    if (r != RESULT_SUCCESS) return r;
    if (start > end || end > length) return RESULT_BAD_FORMAT;

    const uint64_t fullFrame = PictureBytes(*preparedPicture) + kFullFrameOverhead;
    const uint64_t newFrame = stampSize + fullFrame;
    const uint64_t written = newFrame + fullFrame;
    if (start + written > kMaxFileOffset) return RESULT_BAD_FORMAT;

    // The canvas shows old page N before anything moves.
    r = DecodeFrames(*header, file, state, static_cast<uint16_t>(n), 0);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t gapEnd = static_cast<uint32_t>(start + written);
    const uint32_t growth = gapEnd - end;  // wraps when the old frame was the larger
    const uint64_t finalLength = static_cast<uint64_t>(length) - end + gapEnd;
    EditJournal journal(file);
    r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    // A renewed closing frame is written behind the moved tail.
    r = journal.Reserve(
        closing.present
            ? std::max<uint64_t>(
                  finalLength, ClosingFrameReach(*header, uint64_t{closing.offset - end} + gapEnd))
            : finalLength);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(start, end - start);
    if (r != RESULT_SUCCESS) return r;
    r = journal.MoveTail(end, gapEnd);
    if (r != RESULT_SUCCESS) return r;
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
    r = WriteCanvasFrame(state, header->width, header->height, file);
    if (r != RESULT_SUCCESS) return r;
    r = closing.present ? RenewClosingFrame(&journal, closing.size, file)
                        : journal.CutTo(static_cast<uint32_t>(finalLength));
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    return RESULT_SUCCESS;
}
