#include "edit/empty_animation.h"

#include "container/file_io.h"
#include "edit/cut_file.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "encode/frame_write.h"
#include "encode/stamp_write.h"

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
    uint32_t end = 0;
    r = OffsetAfter(start, stampSize + PictureBytes(*preparedPicture) + kFullFrameOverhead, &end);
    if (r != RESULT_SUCCESS) return r;
    // Page 1 and the closing frame are written from the first frame's offset on, over whatever
    // the file holds there, and the file is cut behind them.
    const uint64_t newFrames = FrameBytesBound(header->width, header->height, stampSize) +
                               FrameBytesBound(header->width, header->height, 0);
    // The page is written twice, as page 1 and in the closing frame's delta: its rows are held.
    HostRows rows(request, preparedPalette, preparedPicture);
    r = rows.Hold();
    if (r != RESULT_SUCCESS) return r;
    EditJournal journal(file);
    r = BeginRewrite(&journal, start, newFrames);
    if (r != RESULT_SUCCESS) return r;
    r = WritePageFullFrame(&rows, &stamp, stampSize, start, file);
    if (r != RESULT_SUCCESS) return r;
    // A one-page file: oframe2 is the offset behind page 1.
    const HeaderPatch patch{1, header->width, header->height, header->speed, header->oframe1, end};
    r = PatchHeader(file, ChangeOfLength(header->size, end), patch);
    if (r != RESULT_SUCCESS) return r;
    FlicHeader onePage = *header;
    onePage.frames = 1;
    r = WriteClosingFrameAt(&rows, state, onePage, end, nullptr, file);
    if (r != RESULT_SUCCESS) return r;
    r = CutBehindFrame(file, end);
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    // The closing frame left page 1 on the canvas.
    KeepOnePageFile(request->fileName, file, onePage, end, state);
    return RESULT_SUCCESS;
}
