// What the memory files and the span files ask of the table of open files.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/file_backing.h"
#include "kernel/memory_files.h"

namespace qkernel {

// The open file whose backing is `bytes`, if any, writes its buffer back / drops its buffers.
void FlushBuffersOf(const MemoryBytes* bytes);
void ForgetBuffersOf(const MemoryBytes* bytes);

// A new handle on `backing` (joined to the open file of `identity` when there is one), or -1.
int32_t OpenBacking(std::unique_ptr<FileBacking> backing, const FileIdentity& identity,
                    const OpenMode& mode);

}  // namespace qkernel
