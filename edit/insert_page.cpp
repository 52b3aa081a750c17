// Inserting a page before page N: the new page as a full frame, then old page N as a full frame
// of its own picture, since its delta referred to the page that is now in front of it. A new
// page 1 also renews the closing frame of a file that has one, since it leads back to page 1.
#include "container/file_io.h"
#include "decode/frames.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "edit/save.h"
#include "encode/frame_write.h"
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

    // Pages 1 to N, each checked by the record reader, chunks and all, before anything changes
    // (the old first frame's postage stamp goes with it, as that frame is written over whole),
    // and on to the closing frame when page 1 changes.
    FileLayout layout;
    Result r = LearnLayout(*header, file, n, n == 1, &layout);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t start = layout.table.Offset(n - 1);
    const uint32_t end = layout.table.Offset(n);

    // The old page N is written again as a full frame, without the postage stamp that only the
    // first frame carries. Everything that can refuse the insert is read or made before the
    // file changes.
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
    const HeaderPatch patch{static_cast<uint16_t>(frames + 1),
                            header->width,
                            header->height,
                            header->speed,
                            header->oframe1,
                            n == 1 ? newFrameEnd : header->oframe2};
    SplicePlan plan;
    r = PlanSplice(*header, layout.length, start, end, uint64_t{newFrameEnd - start} + fullFrame,
                   layout.closing, patch, &plan);
    if (r != RESULT_SUCCESS) return r;

    // The canvas shows old page N before anything moves.
    r = DecodeLearntFrames(*header, file, state, layout.table, static_cast<uint16_t>(n));
    if (r != RESULT_SUCCESS) return r;
    HostRows rows(request, preparedPalette, preparedPicture);
    return CarryOutSplice(
        plan,
        [&] {
            return WritePageThenCanvasFrame(&rows, &stamp, stampSize, start, newFrameEnd, state,
                                            *header, file);
        },
        file);
}
