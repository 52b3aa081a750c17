// Moving the tail of a file to open room for a frame or to close the room a frame left.
#include "container/shift.h"

#include <algorithm>
#include <cstring>

#include "host/kernel.h"

namespace {

constexpr uint32_t kShiftBlockSize = 1024;

bool SeekTo(int32_t file, uint32_t position) {
    return KernelSeek(file, static_cast<int32_t>(position), KERNEL_SEEK_SET) >= 0;
}

bool ReadExactly(int32_t file, uint8_t* buffer, uint32_t count) {
    return KernelRead(file, buffer, count) == static_cast<int32_t>(count);
}

bool WriteExactly(int32_t file, const uint8_t* buffer, uint32_t count) {
    return KernelWrite(file, buffer, count) == static_cast<int32_t>(count);
}

// Grows the file by to - from, then moves the tail up from its last block down, so that no
// block is overwritten before it has been moved. The gap keeps old bytes for the caller to fill.
void OpenGap(int32_t file, uint32_t from, uint32_t to, uint32_t length, uint8_t* block) {
    std::memset(block, 0, kShiftBlockSize);
    for (uint32_t left = to - from; left > 0;) {
        const uint32_t n = std::min(left, kShiftBlockSize);
        if (!WriteExactly(file, block, n)) return;
        left -= n;
    }
    const int32_t grown = KernelSeek(file, 0, KERNEL_SEEK_END);
    if (grown < 0) return;
    uint32_t readAt = length;
    uint32_t writeAt = static_cast<uint32_t>(grown);
    while (readAt > from) {
        const uint32_t n = std::min(readAt - from, kShiftBlockSize);
        readAt -= n;
        writeAt -= n;
        if (!SeekTo(file, readAt) || !ReadExactly(file, block, n)) return;
        if (!SeekTo(file, writeAt) || !WriteExactly(file, block, n)) return;
    }
}

// Moves the tail down from its first block on, then cuts the file behind it. A transfer that
// fails stops the move before the cut, so the bytes not yet moved stay in the file.
void CloseGap(int32_t file, uint32_t from, uint32_t to, uint32_t length, uint8_t* block) {
    while (from < length) {
        const uint32_t n = std::min(length - from, kShiftBlockSize);
        if (!SeekTo(file, from) || !ReadExactly(file, block, n)) return;
        from += n;
        if (!SeekTo(file, to) || !WriteExactly(file, block, n)) return;
        to += n;
    }
    if (!SeekTo(file, to)) return;
    // A write of no bytes ends the file at the current position.
    KernelWrite(file, block, 0);
}

}  // namespace

void ShiftFileTail(int32_t file, uint32_t from, uint32_t to) {
    if (to == from) return;
    const int32_t end = KernelSeek(file, 0, KERNEL_SEEK_END);
    if (end < 0) return;
    const uint32_t length = static_cast<uint32_t>(end);
    // Nothing lies beyond the end to move; cutting or growing there would damage the file.
    if (from > length) return;
    uint8_t block[kShiftBlockSize];
    if (to > from) {
        OpenGap(file, from, to, length, block);
    } else {
        CloseGap(file, from, to, length, block);
    }
}
