#include "edit/empty_animation.h"

#include "container/file_io.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

Result WriteIntoEmptyAnimation(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                               BitmapRecord* preparedPicture, FlicDecodeState* state,
                               int32_t file) {
    // Where the first frame goes, as the frame table has it (never inside the file header).
    FileLayout layout;
    Result r = LearnLayout(*header, file, 0, false, &layout);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t start = layout.table.Offset(0);
    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (request->stampSource != nullptr) {
        r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    uint32_t pageEnd = 0;
    r = OffsetAfter(start, stampSize + PictureBytes(*preparedPicture) + kFullFrameOverhead,
                    &pageEnd);
    if (r != RESULT_SUCCESS) return r;
    // Page 1 and the closing frame are written from the first frame's offset on, over whatever
    // the file holds there, and the file is cut behind them. The page is written twice, as page
    // 1 and in the closing frame's delta: its rows are held.
    HostRows rows(request, preparedPalette, preparedPicture);
    r = rows.Hold();
    if (r != RESULT_SUCCESS) return r;
    RewritePlan plan;
    plan.start = start;
    plan.bound = FrameBytesBound(header->width, header->height, stampSize) +
                 FrameBytesBound(header->width, header->height, 0);
    plan.sizeBefore = header->size;
    // A one-page file: oframe2 is the offset behind page 1.
    plan.patch = HeaderPatch{1, header->width, header->height, header->speed, header->oframe1, 0};
    plan.oframe2AtEnd = true;
    FlicHeader onePage = *header;
    onePage.frames = 1;
    uint32_t end = 0;
    r = CarryOutRewrite(
        plan,
        [&](uint32_t* at) {
            *at = pageEnd;
            return WritePageFullFrame(&rows, &stamp, stampSize, start, file);
        },
        [&](uint32_t at) { return WriteClosingFrameAt(&rows, state, onePage, at, nullptr, file); },
        &end, file);
    if (r != RESULT_SUCCESS) return r;
    // The closing frame left page 1 on the canvas.
    KeepOnePageFile(request->fileName, file, onePage, end, state);
    return RESULT_SUCCESS;
}
