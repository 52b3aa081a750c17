// What the memory files ask of the table of open files.
#pragma once

#include "kernel/memory_files.h"

namespace qkernel {

// The open file whose backing is `bytes`, if any, writes its buffer back / drops its buffers.
void FlushBuffersOf(const MemoryBytes* bytes);
void ForgetBuffersOf(const MemoryBytes* bytes);

}  // namespace qkernel
