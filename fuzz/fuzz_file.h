// Fuzz inputs reach the module as files, the way a host hands them over: the bytes are written
// to a scratch file through the kernel's file services.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/kernel.h"

namespace flicfuzz {

// One scratch file per process, removed when the process ends.
class ScratchFile {
  public:
    ScratchFile() : path_("/tmp/flic-fuzz-" + std::to_string(getpid()) + ".flc") {}
    ~ScratchFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline const std::string& ScratchPath() {
    static const ScratchFile file;
    return file.path();
}

// Pictures above a few megapixels only slow the fuzzer down (each run allocates a canvas of the
// header's size); their bounds are the same code paths as small ones.
inline bool PictureTooLargeToFuzz(const uint8_t* file, size_t size) {
    if (size < 12) return false;
    const uint32_t width = file[8] | (file[9] << 8);
    const uint32_t height = file[10] | (file[11] << 8);
    return width * height > (1u << 22);
}

inline bool WriteScratch(const uint8_t* data, size_t size) {
    const int32_t file =
        KernelOpen(ScratchPath().c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    if (file < 0) return false;
    const bool ok =
        KernelWrite(file, data, static_cast<uint32_t>(size)) == static_cast<int32_t>(size);
    KernelClose(file);
    return ok;
}

}  // namespace flicfuzz
