/*
 * Rewrites a file's closing frame under an edit journal: room is reserved and the old bytes are
 * kept before the write, then the header takes the size difference and the file is cut.
 */
#include "edit/closing_renewal.h"

#include "container/file_io.h"
#include "container/header_write.h"
#include "encode/frame_write.h"

// At 320 x 200 the bound is 1600 + 200 * (640 + 16), so the reach is `at` + 132800.
uint64_t ClosingFrameReach(const FlicHeader& header, uint64_t at) {
    return at + FrameBytesBound(header.width, header.height, 0);
}

Result RenewClosingFrame(EditJournal* journal, uint32_t at, uint32_t replacedSize, int32_t file) {
    FlicHeader header;
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    const uint64_t reach = ClosingFrameReach(header, at);
    r = journal->Reserve(reach);
    if (r != RESULT_SUCCESS) return r;
    // Must precede the write, as undo restores from this copy; Keep stops at the content's end.
    r = journal->Keep(at, reach - at);
    if (r != RESULT_SUCCESS) return r;
    uint32_t size = 0;
    r = WriteClosingFrameOfFile(header, at, &size, file);
    if (r != RESULT_SUCCESS) return r;
    // With `replacedSize` 0 the whole new frame counts as growth.
    if (size >= replacedSize) {
        r = UpdateHeader(file, size - replacedSize, UPDATE_GROW, nullptr);
    } else {
        // Removing bytes also counts a frame off; the patch gives the count back.
        const HeaderPatch same{header.frames, header.width,   header.height,
                               header.speed,  header.oframe1, header.oframe2};
        r = UpdateHeader(file, replacedSize - size, UPDATE_REMOVE_FRAME, &same);
    }
    if (r != RESULT_SUCCESS) return r;
    // Drops reserved room the frame did not fill.
    return journal->CutTo(at + size);
}
