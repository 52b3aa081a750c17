// Deleting a page that has a frame behind it: that frame may be a delta against the deleted
// one, so it is decoded and written again as a full frame in the deleted frame's place. When the
// deleted page is page 1, the closing frame of a file that has one is renewed to lead back to
// the new page 1.
#include <cstdint>

#include "container/file_io.h"
#include "decode/frames.h"
#include "edit/delete.h"
#include "edit/edit_plan.h"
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

    // Frame p - 1 is deleted, frame p rewritten; the tail starts with frame p + 1.
    FileLayout layout;
    r = LearnLayout(header, file, p + 1, p == 1, &layout);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t deleted = layout.table.Offset(p - 1);
    const uint32_t behind = layout.table.Offset(p + 1);
    const uint64_t fullFrame =
        static_cast<uint64_t>(header.width) * header.height + kFullFrameOverhead;
    uint32_t rewrittenEnd = 0;
    r = OffsetAfter(deleted, fullFrame, &rewrittenEnd);
    if (r != RESULT_SUCCESS) return r;
    const HeaderPatch patch{static_cast<uint16_t>(header.frames - 1),
                            header.width,
                            header.height,
                            header.speed,
                            header.oframe1,
                            p == 1 ? rewrittenEnd : header.oframe2};
    // One move of the tail takes it from behind the two old frames to behind the full frame.
    SplicePlan plan;
    r = PlanSplice(header, layout.length, deleted, behind, fullFrame, layout.closing, patch, &plan);
    if (r != RESULT_SUCCESS) return r;

    // Frames 0 to p: the canvas and palette of the frame behind the deleted one. Nothing in the
    // file has changed until this succeeded.
    r = DecodeLearntFrames(header, file, state, layout.table, static_cast<uint16_t>(p + 1));
    if (r != RESULT_SUCCESS) return r;
    return CarryOutSplice(
        plan, [&] { return WriteCanvasFrame(state, header.width, header.height, file); }, file);
}
