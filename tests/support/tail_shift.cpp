#include "tests/support/tail_shift.h"

#include "container/file_io.h"
#include "container/shift.h"

Result ShiftFileTail(int32_t file, uint32_t from, uint32_t to) {
    if (to == from) return RESULT_SUCCESS;
    uint32_t length = 0;
    Result r = FileLength(file, &length);
    if (r != RESULT_SUCCESS) return r;
    // Nothing lies beyond the end to move; cutting or growing there would damage the file.
    if (from > length) return RESULT_SUCCESS;
    const uint32_t tail = length - from;
    if (static_cast<uint64_t>(to) + tail > kMaxFileOffset) return RESULT_SEEK_FAILED;
    if (to > from) {
        r = ReserveFileLength(file, length, to + tail);
        if (r != RESULT_SUCCESS) return r;
        r = MoveFileBytes(file, from, to, tail);
        // Blocks written beyond the old end were moved back; the file ends where it did.
        if (r != RESULT_SUCCESS) CutFile(file, length);
        return r;
    }
    r = MoveFileBytes(file, from, to, tail);
    if (r != RESULT_SUCCESS) return r;
    r = CutFile(file, to + tail);
    // The bytes of the closed gap are gone; the tail at least goes back where it was.
    if (r != RESULT_SUCCESS) static_cast<void>(MoveFileBytes(file, to, from, tail));
    return r;
}
