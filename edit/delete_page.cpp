// Removing one page in place. Removing the only page just cuts the file, and so does removing
// the last page, which then writes a new closing frame where the file had one; any other page
// needs the frame behind it rewritten (DeleteInnerPage).
#include "container/file_io.h"
#include "container/header_write.h"
#include "container/owners.h"
#include "container/validate.h"
#include "edit/delete.h"
#include "edit/edit_plan.h"
#include "edit/last_written.h"
#include "host/kernel.h"

namespace {

// Everything from `at` to the end of the file goes, and the header counts one frame fewer; with
// `closing` a new closing frame is written at `at`. As a splice, no new frames take the place of
// the cut and no tail moves; the closing frame went with the cut, so the one written at `at`
// replaces none of its bytes. The header is patched before the cut or the new closing frame, so
// that a failing step leaves the file as it was.
Result CutFramesFrom(const FlicHeader& header, const FileLayout& layout, uint32_t at,
                     uint32_t oframe2, bool closing, int32_t file) {
    const HeaderPatch patch{static_cast<uint16_t>(header.frames - 1),
                            header.width,
                            header.height,
                            header.speed,
                            header.oframe1,
                            oframe2};
    ClosingFrameAt renewed;
    renewed.present = closing;
    renewed.offset = layout.length;
    renewed.size = 0;
    SplicePlan plan;
    const Result r = PlanSplice(header, layout.length, at, layout.length, 0, renewed, patch, &plan);
    if (r != RESULT_SUCCESS) return r;
    return CarryOutSplice(
        plan, [] { return RESULT_SUCCESS; }, file);
}

// The file ends where its first frame began; oframe2 goes to oframe1, as no second frame exists.
Result DeleteOnlyFrame(const FlicHeader& header, int32_t file) {
    FileLayout layout;
    const Result r = LearnLayout(header, file, 0, false, &layout);
    if (r != RESULT_SUCCESS) return r;
    return CutFramesFrom(header, layout, layout.table.Offset(0), header.oframe1, false, file);
}

// Everything from the last page on goes, the closing frame included; a file that had one gets a
// new one from the page that is now the last back to page 1.
Result DeleteLastPage(const FlicHeader& header, int32_t file) {
    FileLayout layout;
    const Result r = LearnLayout(header, file, header.frames - 1u, true, &layout);
    if (r != RESULT_SUCCESS) return r;
    return CutFramesFrom(header, layout, layout.table.Offset(header.frames - 1u), header.oframe2,
                         layout.closing.present, file);
}

Result DeleteFromOpenFile(const DeletePageRequest& request, int32_t file) {
    FlicHeader header;
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    // The same check as fltInfo's, before anything changes: a file that is not a FLIC file is
    // left as it is.
    r = ValidateHeader(header, nullptr, VALIDATE_ONLY);
    if (r != RESULT_SUCCESS) return r;
    // A header without pages, or a page number below 1 among several pages, names no frame.
    if (header.frames == 0) return RESULT_BAD_FORMAT;
    if (header.frames == 1) return DeleteOnlyFrame(header, file);
    if (request.pageNumber < 1) return RESULT_BAD_FORMAT;
    if (request.pageNumber == header.frames) return DeleteLastPage(header, file);
    ScratchState state;
    r = state.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    return DeleteInnerPage(request, state.get(), file);
}

}  // namespace

Result DeletePage(const DeletePageRequest& request) {
    ForgetLastWritten();
    OpenFile file(KernelOpen(request.fileName, KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
    if (!file.ok()) return RESULT_OPEN_FAILED;
    return DeleteFromOpenFile(request, file.get());
}
