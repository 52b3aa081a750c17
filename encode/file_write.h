// Small file steps shared by the writers: whole writes, chunk headers and checked seeks.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "host/kernel.h"
#include "host/result.h"

// Anything less than the whole count stored is a failed write.
inline Result WriteBytes(int32_t file, const void* data, uint32_t count) {
    if (KernelWrite(file, data, count) != static_cast<int32_t>(count)) return RESULT_WRITE_FAILED;
    return RESULT_SUCCESS;
}

inline Result WriteChunkHeader(uint32_t size, uint16_t type, int32_t file) {
    const ChunkHeader header{size, type};
    return WriteBytes(file, &header, sizeof(header));
}

// Current position, or -1 when the kernel cannot tell.
inline int32_t FilePosition(int32_t file) {
    return KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
}

// Moving to an absolute offset; a seek that fails would send the next write astray.
inline Result SeekTo(int32_t file, int32_t offset) {
    if (offset < 0 || KernelSeek(file, offset, KERNEL_SEEK_SET) != offset) {
        return RESULT_SEEK_FAILED;
    }
    return RESULT_SUCCESS;
}
