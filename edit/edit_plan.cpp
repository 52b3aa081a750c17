#include "edit/edit_plan.h"

#include <algorithm>

#include "container/header_write.h"

Result LearnLayout(const FlicHeader& header, int32_t file, uint32_t records, bool closingWanted,
                   FileLayout* layout) {
    RecordReader& reader = layout->reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    layout->length = static_cast<uint32_t>(reader.fileLength());
    r = layout->table.Reset(header, header.frames + 1u);
    if (r != RESULT_SUCCESS) return r;
    // A first frame inside the file header is no frame: writing there would cut the header.
    if (layout->table.Offset(0) < kFlicHeaderSize) return RESULT_BAD_FORMAT;
    r = layout->table.Learn(reader, records);
    if (r != RESULT_SUCCESS) return r;
    if (!closingWanted) return RESULT_SUCCESS;
    return LearnUpToClosingFrame(header, reader, &layout->table, &layout->closing);
}

Result PlanSplice(const FlicHeader& header, uint32_t length, uint32_t start, uint32_t oldEnd,
                  uint64_t newBytes, const ClosingFrameAt& closing, const HeaderPatch& patch,
                  SplicePlan* plan) {
    // The offsets add up sizes stored in the file; a walk that leaves the file is refused
    // before anything changes.
    if (!InFileOrder(start, oldEnd, length)) return RESULT_BAD_FORMAT;
    uint32_t newEnd = 0;
    const Result r = OffsetAfter(start, newBytes, &newEnd);
    if (r != RESULT_SUCCESS) return r;
    plan->start = start;
    plan->oldEnd = oldEnd;
    plan->newEnd = newEnd;
    plan->finalLength = uint64_t{length} - oldEnd + newEnd;
    plan->reach = plan->finalLength;
    plan->closing = closing;
    if (closing.present) {
        // The closing frame stands behind the last page, in the tail; it is written again
        // behind the moved tail.
        plan->closingAt = static_cast<uint32_t>(uint64_t{closing.offset} - oldEnd + newEnd);
        plan->reach = std::max(plan->reach, ClosingFrameReach(header, plan->closingAt));
    }
    plan->patch = patch;
    plan->change = ChangeOfLength(oldEnd - start, newEnd - start);
    return RESULT_SUCCESS;
}

Result PatchHeader(int32_t file, const LengthChange& change, const HeaderPatch& patch) {
    // With a patch the frame count is the patch's: the mode only says which way the size goes.
    return UpdateHeader(file, change.delta, change.grows ? UPDATE_ADD_FRAME : UPDATE_REMOVE_FRAME,
                        &patch);
}
