// Fuzz inputs reach the module as files, the way a host hands them over: the bytes are written
// to a scratch file through the kernel's file services.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/kernel.h"

namespace flicfuzz {

inline const std::string& ScratchPath() {
    static const std::string path = "/tmp/flic-fuzz-" + std::to_string(getpid()) + ".flc";
    return path;
}

inline bool WriteScratch(const uint8_t* data, size_t size) {
    const int32_t file = KernelOpen(ScratchPath().c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    if (file < 0) return false;
    const bool ok = KernelWrite(file, data, static_cast<uint32_t>(size)) == static_cast<int32_t>(size);
    KernelClose(file);
    return ok;
}

}  // namespace flicfuzz
