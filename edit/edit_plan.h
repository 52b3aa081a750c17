// An edit in place as a plan: what it writes where, computed once from the file's length and
// frame table before anything changes, then carried out through the edit journal in one pass.
//
// Two shapes cover every edit. A splice puts new frames of known size in the place of old ones
// and moves the tail behind them (replacing, inserting or deleting a page that has frames behind
// it): the closing frame, where the file has one and the edit changes page 1, is written again
// behind the moved tail. A rewrite of the end writes new frames over everything from an offset
// on (a new last page, an appended page, a first page) and cuts the file behind them.
#pragma once

#include <cstdint>

#include "container/file_offset.h"
#include "container/frame_table.h"
#include "container/layouts.h"
#include "edit/edit_journal.h"
#include "host/result.h"

// The file as an edit finds it: its length and its records, learnt up to `records` (the
// record reader's result for any of them that cannot be learnt is the edit's result), and on up
// to the closing frame when `closingWanted`. A first frame inside the file header is
// RESULT_BAD_FORMAT; so is a header that counts more pages than the format allows.
struct FileLayout {
    RecordReader reader;
    FrameTable table;
    uint32_t length = 0;
    ClosingFrameAt closing;
};
Result LearnLayout(const FlicHeader& header, int32_t file, uint32_t records, bool closingWanted,
                   FileLayout* layout);

struct SplicePlan {
    uint32_t start = 0;   // where the new frames go
    uint32_t oldEnd = 0;  // the end of the old frames they take the place of: the tail's start
    uint32_t newEnd = 0;  // the end of the new frames: where the tail goes
    uint64_t finalLength = 0;
    uint64_t reach = 0;  // the most bytes the file holds on the way
    ClosingFrameAt closing;
    uint32_t closingAt = 0;  // where the closing frame starts once the tail has moved
    HeaderPatch patch{};
    LengthChange change{};
};

// New frames of `newBytes` bytes in the place of [start, oldEnd) of a file of `length` bytes;
// `closing`, when present, is renewed. RESULT_BAD_FORMAT when the offsets are out of order or
// leave the file, or the new frames would end beyond what a file can hold.
Result PlanSplice(const FlicHeader& header, uint32_t length, uint32_t start, uint32_t oldEnd,
                  uint64_t newBytes, const ClosingFrameAt& closing, const HeaderPatch& patch,
                  SplicePlan* plan);

// Carries `plan` out: the room reserved, the old frames kept, the tail moved, then the new
// frames written from plan.start on by `writeFrames` (which ends at plan.newEnd), the header
// patched, and the closing frame renewed or the file cut to its final length. Any failing step
// leaves the file as it was.
template <typename WriteFrames>
Result CarryOutSplice(const SplicePlan& plan, WriteFrames writeFrames, int32_t file);

struct RewritePlan {
    uint32_t start = 0;  // where the new page frame goes; everything from here on is written over
    uint64_t bound = 0;  // the most bytes the page frame and the closing frame behind it take
    uint32_t sizeBefore = 0;    // the header's size field before the edit
    HeaderPatch patch{};        // the header's fields after it
    bool oframe2AtEnd = false;  // oframe2 becomes the end of the page frame (a one-page file)
};

// Carries `plan` out: the room reserved and what the file holds there kept, the page frame
// written from plan.start on by `writePage(uint32_t* end)`, the header patched with its size at
// the frame's end, the closing frame written there by `writeClosing(uint32_t end)`, and the file
// cut behind it. Any failing step leaves the file as it was; `*end` receives the page frame's
// end, where the closing frame starts.
template <typename WritePage, typename WriteClosing>
Result CarryOutRewrite(const RewritePlan& plan, WritePage writePage, WriteClosing writeClosing,
                       uint32_t* end, int32_t file);

// The header patched with `patch`, its size field changed by `change`.
Result PatchHeader(int32_t file, const LengthChange& change, const HeaderPatch& patch);

#include "edit/edit_plan.inl"
