// The tail of a file moved in one call, made of the container's steps as an edit's journal takes
// them (ReserveFileLength, MoveFileBytes, CutFile), for the tests and benchmarks of those steps.
#pragma once

#include <cstdint>

#include "host/result.h"

// The bytes from `from` to the end of the file end up starting at `to`. Opening a gap first
// grows the file by the gap's width (ReserveFileLength), then moves the tail; the gap keeps old
// bytes (zeros beyond the old end) for the caller to fill. Closing a gap moves the tail and then
// cuts the file behind it. A failure is returned with the file as it was before the call, as far as
// the system lets the move be undone, except for the bytes of a closed gap, which the caller gave
// up. `from` beyond the end of the file changes nothing.
[[nodiscard]] Result ShiftFileTail(int32_t file, uint32_t from, uint32_t to);
