// Replacing page N: the new page as a full frame, page N + 1 rewritten as a full frame of its
// old picture (its delta referred to the page that changed), or a new closing frame when N is
// the last page. A new page 1 also renews the closing frame of a file that has one, since it
// leads back to page 1.
#include <algorithm>

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "decode/frames.h"
#include "edit/closing_renewal.h"
#include "edit/cut_file.h"
#include "edit/edit_journal.h"
#include "edit/empty_animation.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

Result ReplacePage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                   BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file) {
    const uint32_t frames = header->frames;
    if (frames == 0) {
        return WriteIntoEmptyAnimation(request, header, preparedPalette, preparedPicture, state,
                                       file);
    }
    ForgetLastWritten();
    // Past the end replaces the last page; 0 or less the first.
    int64_t page = request->pageNumber;
    if (page > frames) page = frames;
    if (page < 1) page = 1;
    const uint32_t n = static_cast<uint32_t>(page);
    const bool lastPage = n == frames;

    uint32_t start = 0;
    Result r = FindFrameOffset(n - 1, &start, *header, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t end = 0;
    r = FindFrameOffset(n, &end, *header, file);
    if (r != RESULT_SUCCESS) return r;
    uint32_t next = end;
    if (!lastPage) {
        r = FindFrameOffset(n + 1, &next, *header, file);
        if (r != RESULT_SUCCESS) return r;
    }
    uint32_t length = 0;
    r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    // The offsets add up sizes stored in the file; a walk that leaves the file is refused
    // before anything changes.
    if (start > end || end > next || next > length) return RESULT_BAD_FORMAT;

    FoundClosingFrame closing;
    const bool renewsClosing = n == 1 && !lastPage;
    if (renewsClosing) {
        r = FindClosingFrame(*header, file, &closing);
        if (r != RESULT_SUCCESS) return r;
    }

    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (n == 1 && request->stampSource != nullptr) {
        r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    const uint64_t fullFrame = PictureBytes(*preparedPicture) + kFullFrameOverhead;
    const uint64_t newFrame = stampSize + fullFrame;
    const uint64_t written = lastPage ? newFrame : newFrame + fullFrame;
    if (start + written > kMaxFileOffset) return RESULT_BAD_FORMAT;

    // The canvas shows page N + 1 as the file has it before the change.
    if (!lastPage) {
        r = DecodeFrames(*header, file, state, static_cast<uint16_t>(n + 1), 0);
        if (r != RESULT_SUCCESS) return r;
    }
    // The last page and the closing frame behind it are written over from start on and the file
    // is cut behind the new closing frame, so nothing behind them moves. Any other page makes
    // one move of the tail, from behind page N + 1 to behind the two full frames.
    const uint64_t closingBound = lastPage ? FrameBytesBound(header->width, header->height, 0) : 0;
    const uint64_t finalLength =
        lastPage ? start + written + closingBound : length + written - (next - start);
    EditJournal journal(file);
    r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    const bool renewing = renewsClosing && closing.present;
    r = journal.Reserve(
        renewing ? std::max<uint64_t>(
                       finalLength, ClosingFrameReach(
                                        *header, uint64_t{closing.offset - next} + start + written))
                 : finalLength);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(start, lastPage ? written + closingBound : next - start);
    if (r != RESULT_SUCCESS) return r;
    uint32_t removed = 0;
    if (lastPage) {
        removed = header->size - start;  // old page N and the old closing frame
    } else {
        r = journal.MoveTail(next, static_cast<uint32_t>(start + written));
        if (r != RESULT_SUCCESS) return r;
        removed = next - start;  // old pages N and N + 1
    }
    r = WritePageFullFrame(request, preparedPalette, preparedPicture, &stamp, stampSize, start,
                           file);
    if (r != RESULT_SUCCESS) return r;

    const uint32_t newFrameEnd = static_cast<uint32_t>(start + newFrame);
    r = UpdateHeader(file, removed, UPDATE_REMOVE_FRAME, nullptr);
    if (r != RESULT_SUCCESS) return r;
    // Page 1 moves oframe2 to the end of its new frame; other pages keep it.
    const HeaderPatch patch{header->frames,  header->width,
                            header->height,  header->speed,
                            header->oframe1, n == 1 ? newFrameEnd : header->oframe2};
    r = UpdateHeader(file, static_cast<uint32_t>(written), UPDATE_ADD_FRAME, &patch);
    if (r != RESULT_SUCCESS) return r;
    if (!lastPage) {
        r = SeekTo(file, newFrameEnd);
        if (r != RESULT_SUCCESS) return r;
        r = WriteCanvasFrame(state, header->width, header->height, file);
        if (r != RESULT_SUCCESS) return r;
        r = renewing ? RenewClosingFrame(&journal, closing.size, file)
                     : journal.CutTo(static_cast<uint32_t>(finalLength));
    } else {
        r = WriteClosingFrame(request, state, preparedPalette, preparedPicture, *header, file);
        if (r != RESULT_SUCCESS) return r;
        r = CutBehindFrame(file, newFrameEnd);
    }
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    return RESULT_SUCCESS;
}
