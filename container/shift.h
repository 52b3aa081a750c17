// Moving the tail of a file up (opening a gap) or down (closing one and cutting the file).
#pragma once

#include <cstdint>

// The bytes from `from` to the end of the file end up starting at `to`. Reports nothing.
void ShiftFileTail(int32_t file, uint32_t from, uint32_t to);
