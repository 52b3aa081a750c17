// The kernel's file services: a table of open files addressed by small integer handles.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "host/kernel.h"
#include "kernel/buffered_file.h"
#include "kernel/live_resources.h"
#include "kernel/service_calls.h"
#include "kernel/system_file.h"

namespace qkernel {
namespace {

constexpr int32_t kMaxOpenFiles = 1024;

// Open flags of the host and what they ask of the system. None translates text.
struct OpenMode {
    uint32_t openFlags;
    SystemAccess access;
    bool writable;
};
constexpr OpenMode kOpenModes[] = {
    {KERNEL_OPEN_READ, SystemAccess::kRead, false},
    {KERNEL_OPEN_READ_WRITE, SystemAccess::kReadWrite, true},
    {KERNEL_OPEN_CREATE, SystemAccess::kCreate, true},
};

// The permission of a created file: the write permission also grants reading, as the host's
// files are always readable.
constexpr uint32_t kKnownPermissions = KERNEL_PERMISSION_READ | KERNEL_PERMISSION_WRITE;

std::mutex gTableLock;
std::atomic<BufferedFile*> gFiles[kMaxOpenFiles];
std::atomic<int32_t> gOpenFiles{0};

const OpenMode* FindOpenMode(uint32_t openFlags) {
    for (const OpenMode& mode : kOpenModes) {
        if (mode.openFlags == openFlags) return &mode;
    }
    return nullptr;
}

int32_t TakeHandle(BufferedFile* file) {
    std::lock_guard<std::mutex> lock(gTableLock);
    for (int32_t h = 0; h < kMaxOpenFiles; ++h) {
        if (gFiles[h].load(std::memory_order_relaxed) == nullptr) {
            gFiles[h].store(file, std::memory_order_release);
            gOpenFiles.fetch_add(1, std::memory_order_relaxed);
            return h;
        }
    }
    return -1;
}

BufferedFile* ReleaseHandle(int32_t handle) {
    if (handle < 0 || handle >= kMaxOpenFiles) return nullptr;
    std::lock_guard<std::mutex> lock(gTableLock);
    BufferedFile* file = gFiles[handle].exchange(nullptr, std::memory_order_acq_rel);
    if (file != nullptr) gOpenFiles.fetch_sub(1, std::memory_order_relaxed);
    return file;
}

}  // namespace

BufferedFile* FileOfHandle(int32_t handle) {
    if (handle < 0 || handle >= kMaxOpenFiles) return nullptr;
    return gFiles[handle].load(std::memory_order_acquire);
}

int32_t LiveFiles() {
    return gOpenFiles.load(std::memory_order_relaxed);
}

}  // namespace qkernel

extern "C" {

int32_t KernelOpen(const char* fileName, uint32_t openFlags, uint32_t permission) {
    qkernel::NoteOpenFlags(openFlags);
    if (qkernel::CallMustFail(KERNEL_SERVICE_OPEN)) return -1;
    if (fileName == nullptr) return -1;
    const qkernel::OpenMode* mode = qkernel::FindOpenMode(openFlags);
    if (mode == nullptr) return -1;
    if ((permission & ~qkernel::kKnownPermissions) != 0) return -1;

    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(qkernel::kFileBufferBytes));
    if (buffer == nullptr) return -1;
    const int fd =
        qkernel::SystemOpen(fileName, mode->access, (permission & KERNEL_PERMISSION_WRITE) != 0);
    if (fd < 0) {
        std::free(buffer);
        return -1;
    }
    auto* file = new (std::nothrow) qkernel::BufferedFile(fd, mode->writable, buffer);
    if (file == nullptr) {
        qkernel::SystemClose(fd);
        std::free(buffer);
        return -1;
    }
    const int32_t handle = qkernel::TakeHandle(file);
    if (handle < 0) delete file;
    return handle;
}

void KernelClose(int32_t handle) {
    delete qkernel::ReleaseHandle(handle);
}

int32_t KernelRead(int32_t handle, void* buffer, uint32_t count) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_READ)) return 0;
    qkernel::BufferedFile* file = qkernel::FileOfHandle(handle);
    if (file == nullptr || count > INT32_MAX) return -1;
    if (count == 0) return 0;
    if (buffer == nullptr) return -1;
    return file->Read(static_cast<uint8_t*>(buffer), count);
}

int32_t KernelWrite(int32_t handle, const void* buffer, uint32_t count) {
    // A refused truncation reports -1, so that it never looks like the 0 bytes asked.
    if (qkernel::CallMustFail(KERNEL_SERVICE_WRITE)) return count == 0 ? -1 : 0;
    qkernel::BufferedFile* file = qkernel::FileOfHandle(handle);
    if (file == nullptr || count > INT32_MAX) return -1;
    if (count == 0) return file->Truncate();
    if (buffer == nullptr) return -1;
    return file->Write(static_cast<const uint8_t*>(buffer), count);
}

int32_t KernelSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_SEEK)) return -1;
    qkernel::BufferedFile* file = qkernel::FileOfHandle(handle);
    if (file == nullptr) return -1;
    return file->Seek(offset, origin);
}

}  // extern "C"
