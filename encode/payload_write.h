// Writing payload bytes whose count may be zero.
#pragma once

#include <cstdint>

#include "container/file_io.h"

// The kernel ends a file wherever a write of no bytes happens, so a row without columns, or a
// line that carries no packets, must not reach it: the writer would cut off whatever follows
// the frame it writes into room in the middle of a file.
inline Result WritePayloadBytes(int32_t file, const void* bytes, uint32_t count) {
    if (count == 0) return RESULT_SUCCESS;
    return WriteRecord(file, bytes, count);
}
