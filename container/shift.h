// Moving the tail of a file up (opening a gap) or down (closing one and cutting the file).
#pragma once

#include <cstdint>

#include "host/result.h"

// Moves the `count` bytes at `from` so that they start at `to`, in blocks as large as memory
// allows, reading and writing each byte once. Bytes between the old end of the file and `to` that
// no block covers are left to the system. On a failure the bytes already moved are moved back
// (the bytes not yet moved are still in place) and the failure is returned: RESULT_READ_FAILED,
// RESULT_WRITE_FAILED or RESULT_SEEK_FAILED.
[[nodiscard]] Result MoveFileBytes(int32_t file, uint32_t from, uint32_t to, uint32_t count);

// Grows the file from `length` to `newLength` with zero bytes written at its end, so that a full
// disk or a size limit shows as RESULT_WRITE_FAILED before anything in the file has changed, also
// for bytes that the kernel had only buffered. On a failure the file is cut back to `length`.
// Nothing to do when `newLength` is not beyond `length`.
[[nodiscard]] Result ReserveFileLength(int32_t file, uint32_t length, uint32_t newLength);

// Ends the file at `length`.
Result CutFile(int32_t file, uint32_t length);
