// Files held in memory, for fuzzing and tests: while the test hooks switch them on, every name
// that KernelOpen is given is looked up among them instead of on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/file_backing.h"

namespace qkernel {

// The bytes of one memory file, shared by the table and every open handle of it.
struct MemoryBytes {
    std::vector<uint8_t> bytes;
};

bool MemoryFilesOn();

// The memory file of `fileName` opened as `mode` asks (made or emptied for a creating open);
// null for a missing file that the mode does not create. `*bytes` names the file's storage,
// which identifies it.
std::unique_ptr<FileBacking> OpenMemoryFile(const char* fileName, const OpenMode& mode,
                                            const MemoryBytes** bytes);

}  // namespace qkernel
