// Keeping the closing frame true when an edit changes page 1 or the last page: the frame behind
// the last page is written again from the pages the file holds after the edit, so that a player
// looping the animation comes back to the page that is now page 1.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "edit/edit_journal.h"
#include "host/result.h"

// How far the file may reach while a closing frame is written at `at`. An edit reserves this
// with the rest of its room before it changes anything: a file that cannot grow half way through
// an edit might not take the undo either.
uint64_t ClosingFrameReach(const FlicHeader& header, uint64_t at);

// Comes after the edit's own steps, with the header on disk describing the edited pages: the
// closing frame is written at `at`, behind the last page, over the `replacedSize` bytes of the
// one that is there (0 when there is none any more), `size` follows, and the file ends behind
// it. What it overwrites is kept in `journal`, so a failure leaves the file as it was before the
// edit; the room up to ClosingFrameReach has been reserved in it.
Result RenewClosingFrame(EditJournal* journal, uint32_t at, uint32_t replacedSize, int32_t file);
