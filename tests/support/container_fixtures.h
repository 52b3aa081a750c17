// Small helpers for tests that work on files through the kernel: opening fixtures, reading the
// file position and turning header bytes into a header record.
#pragma once

#include <cstring>
#include <string>

#include "container/layouts.h"
#include "container/owners.h"
#include "host/kernel.h"
#include "tests/support/test_support.h"

namespace flictest {

// The fixture written to `path`, opened through the kernel (read and write unless asked).
inline int32_t OpenFixture(const std::string& path, const Bytes& bytes, bool readOnly = false) {
    WriteFileBytes(path, bytes);
    return readOnly ? KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ)
                    : KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
}

inline int32_t Position(int32_t file) {
    return KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
}

inline FlicHeader MakeHeader(const HeaderFields& fields) {
    return HeaderOf(FlicHeaderBytes(fields));
}

// Bytes that differ at every offset within a few kilobytes, so a block moved to the wrong place
// shows.
inline Bytes PatternBytes(size_t count, uint32_t seed = 1) {
    Bytes bytes(count);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t k = 0; k < count; ++k) {
        x = x * 1103515245u + 12345u;
        bytes[k] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

}  // namespace flictest
