// Template body of CarryOutSplice (included by edit_plan.h).
#pragma once

#include "container/file_io.h"
#include "edit/closing_renewal.h"
#include "edit/cut_file.h"

template <typename WriteFrames>
Result CarryOutSplice(const SplicePlan& plan, WriteFrames writeFrames, int32_t file) {
    EditJournal journal(file);
    Result r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    r = journal.Reserve(plan.reach);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(plan.start, plan.oldEnd - plan.start);
    if (r != RESULT_SUCCESS) return r;
    r = journal.MoveTail(plan.oldEnd, plan.newEnd);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, plan.start);
    if (r != RESULT_SUCCESS) return r;
    r = writeFrames();
    if (r != RESULT_SUCCESS) return r;
    r = PatchHeader(file, plan.change, plan.patch);
    if (r != RESULT_SUCCESS) return r;
    r = plan.closing.present ? RenewClosingFrame(&journal, plan.closingAt, plan.closing.size, file)
                             : journal.CutTo(static_cast<uint32_t>(plan.finalLength));
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    return RESULT_SUCCESS;
}

template <typename WritePage, typename WriteClosing>
Result CarryOutRewrite(const RewritePlan& plan, WritePage writePage, WriteClosing writeClosing,
                       uint32_t* end, int32_t file) {
    EditJournal journal(file);
    Result r = journal.Begin();
    if (r != RESULT_SUCCESS) return r;
    r = journal.Reserve(plan.start + plan.bound);
    if (r != RESULT_SUCCESS) return r;
    r = journal.Keep(plan.start, plan.bound);
    if (r != RESULT_SUCCESS) return r;
    r = writePage(end);
    if (r != RESULT_SUCCESS) return r;
    HeaderPatch patch = plan.patch;
    if (plan.oframe2AtEnd) patch.oframe2 = *end;
    r = PatchHeader(file, ChangeOfLength(plan.sizeBefore, *end), patch);
    if (r != RESULT_SUCCESS) return r;
    r = writeClosing(*end);
    if (r != RESULT_SUCCESS) return r;
    r = CutBehindFrame(file, *end);
    if (r != RESULT_SUCCESS) return r;
    journal.Commit();
    return RESULT_SUCCESS;
}
