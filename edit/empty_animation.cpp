#include "edit/empty_animation.h"

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "edit/cut_file.h"
#include "edit/edit_journal.h"
#include "edit/last_written.h"
#include "edit/page_frames.h"
#include "encode/frame_write.h"
#include "stamp/stamp_write.h"

Result WriteIntoEmptyAnimation(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                               BitmapRecord* preparedPicture, FlicDecodeState* state,
                               int32_t file) {
    // Where the first frame goes, as the frame walk has it (never inside the file header).
    uint32_t start = 0;
    Result r = FindFrameOffset(0, &start, *header, file);
    if (r != RESULT_SUCCESS) return r;
    ScratchBitmap stamp;
    uint32_t stampSize = 0;
    if (request->stampSource != nullptr) {
        r = PrepareStamp(request->stampSource, stamp.get(), &stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    const uint64_t frameEnd =
        start + stampSize + PictureBytes(*preparedPicture) + kFullFrameOverhead;
    if (frameEnd > kMaxFileOffset) return RESULT_BAD_FORMAT;
    // Page 1 and the closing frame are written from the first frame's offset on, over whatever
    // the file holds there, and the file is cut behind them.
    const uint64_t newFrames = FrameBytesBound(header->width, header->height, stampSize) +
                               FrameBytesBound(header->width, header->height, 0);
    EditJournal journal(file);
    r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    r = journal.Reserve(start + newFrames);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(start, newFrames);
    if (r != RESULT_SUCCESS) return r;
    r = WritePageFullFrame(request, preparedPalette, preparedPicture, &stamp, stampSize, start,
                           file);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t end = static_cast<uint32_t>(frameEnd);
    // A one-page file: oframe2 is the offset behind page 1.
    const HeaderPatch patch{1, header->width, header->height, header->speed, header->oframe1, end};
    r = UpdateHeader(file, end - header->size, UPDATE_ADD_FRAME, &patch);
    if (r != RESULT_SUCCESS) return r;
    FlicHeader onePage = *header;
    onePage.frames = 1;
    r = WriteClosingFrame(request, state, preparedPalette, preparedPicture, onePage, file);
    if (r != RESULT_SUCCESS) return r;
    r = CutBehindFrame(file, end);
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    // The closing frame left page 1 on the canvas.
    KeepOnePageFile(request->fileName, file, onePage, end, state);
    return RESULT_SUCCESS;
}
