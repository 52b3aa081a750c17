// Replacing page N: the new page as a full frame, page N + 1 rewritten as a full frame of its
// old picture (its delta referred to the page that changed), or a new closing frame when N is
// the last page. A new page 1 also renews the closing frame of a file that has one, since it
// leads back to page 1.
#include "container/file_io.h"
#include "decode/frames.h"
#include "edit/edit_plan.h"
#include "edit/empty_animation.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

namespace {

// The last page and the closing frame behind it are written over from `start` on and the file
// is cut behind the new closing frame, so nothing behind them moves.
// The page is written twice, as its frame and in the closing frame's delta: its rows are held.
Result ReplaceLastPage(HostRows* rows, const FlicHeader& header, FlicDecodeState* state,
                       ScratchBitmap* stamp, uint32_t stampSize, uint32_t start,
                       uint32_t newFrameEnd, int32_t file) {
    const Result r = rows->Hold();
    if (r != RESULT_SUCCESS) return r;
    RewritePlan plan;
    plan.start = start;
    plan.bound = uint64_t{newFrameEnd - start} + FrameBytesBound(header.width, header.height, 0);
    plan.sizeBefore = header.size;
    plan.patch = HeaderPatch{header.frames, header.width,   header.height,
                             header.speed,  header.oframe1, header.oframe2};
    // Page 1 of a one-page file moves oframe2 to the end of its new frame; other pages keep it.
    plan.oframe2AtEnd = header.frames == 1;
    uint32_t end = 0;
    return CarryOutRewrite(
        plan,
        [&](uint32_t* at) {
            *at = newFrameEnd;
            return WritePageFullFrame(rows, stamp, stampSize, start, file);
        },
        [&](uint32_t at) { return WriteClosingFrameAt(rows, state, header, at, nullptr, file); },
        &end, file);
}

}  // namespace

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

    // Pages 1 to N + 1 (to N for the last page), and on to the closing frame when page 1 changes.
    FileLayout layout;
    Result r = LearnLayout(*header, file, lastPage ? n : n + 1, n == 1 && !lastPage, &layout);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t start = layout.table.Offset(n - 1);
    const uint32_t next = layout.table.Offset(lastPage ? n : n + 1);
    if (!InFileOrder(start, next, layout.length)) return RESULT_BAD_FORMAT;

    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (n == 1 && request->stampSource != nullptr) {
        r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    const uint64_t fullFrame = PictureBytes(*preparedPicture) + kFullFrameOverhead;
    uint32_t newFrameEnd = 0;
    r = OffsetAfter(start, stampSize + fullFrame, &newFrameEnd);
    if (r != RESULT_SUCCESS) return r;
    HostRows rows(request, preparedPalette, preparedPicture);
    if (lastPage) {
        return ReplaceLastPage(&rows, *header, state, &stamp, stampSize, start, newFrameEnd, file);
    }

    // Any other page makes one move of the tail, from behind page N + 1 to behind the two full
    // frames. Page 1 moves oframe2 to the end of its new frame; other pages keep it.
    const HeaderPatch patch{header->frames,  header->width,
                            header->height,  header->speed,
                            header->oframe1, n == 1 ? newFrameEnd : header->oframe2};
    SplicePlan plan;
    r = PlanSplice(*header, layout.length, start, next, uint64_t{newFrameEnd - start} + fullFrame,
                   layout.closing, patch, &plan);
    if (r != RESULT_SUCCESS) return r;
    // The canvas shows page N + 1 as the file has it before the change.
    r = DecodeLearntFrames(*header, file, state, layout.table, static_cast<uint16_t>(n + 1));
    if (r != RESULT_SUCCESS) return r;
    return CarryOutSplice(
        plan,
        [&] {
            return WritePageThenCanvasFrame(&rows, &stamp, stampSize, start, newFrameEnd, state,
                                            *header, file);
        },
        file);
}
