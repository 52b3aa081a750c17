// The kernel's file services: a table of handles, each a position in an open file that all
// handles of the same file share.
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "host/kernel.h"
#include "kernel/buffered_file.h"
#include "kernel/files_internal.h"
#include "kernel/live_resources.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

constexpr int32_t kMaxOpenFiles = 1024;
// Memory files are told apart from the system's by a device number no system uses.
constexpr uint64_t kMemoryDevice = ~uint64_t{0};

// Open flags of the host. None translates text.
constexpr OpenMode kOpenModes[] = {
    {KERNEL_OPEN_READ, false, false},
    {KERNEL_OPEN_READ_WRITE, true, false},
    {KERNEL_OPEN_CREATE, true, true},
};
constexpr uint32_t kKnownPermissions = KERNEL_PERMISSION_READ | KERNEL_PERMISSION_WRITE;

std::mutex gTableLock;
std::atomic<FileHandle*> gHandles[kMaxOpenFiles];
std::atomic<int32_t> gOpenHandles{0};
// Under gTableLock: every file with an open handle.
std::vector<SharedFile*> gOpenFiles;

std::atomic<uint64_t> gBackingRead{0};
std::atomic<uint64_t> gBackingWritten{0};

const OpenMode* FindOpenMode(uint32_t openFlags) {
    for (const OpenMode& mode : kOpenModes) {
        if (mode.openFlags == openFlags) return &mode;
    }
    return nullptr;
}

// Under gTableLock.
SharedFile* FindOpenFile(const FileIdentity& identity) {
    for (SharedFile* file : gOpenFiles) {
        if (file->identity() == identity) return file;
    }
    return nullptr;
}

// Under gTableLock: the open file of `identity`, joined or made from `backing`.
SharedFile* JoinFile(std::unique_ptr<FileBacking> backing, const FileIdentity& identity,
                     const OpenMode& mode) {
    SharedFile* file = FindOpenFile(identity);
    if (file != nullptr) {
        // A creating open has just emptied the file under the buffers.
        if (mode.create) file->Forget();
        if (mode.writable && !file->writable()) file->Upgrade(std::move(backing));
        return file;
    }
    file = new (std::nothrow) SharedFile(std::move(backing), identity);
    if (file == nullptr) return nullptr;
    if (!file->ok()) {
        delete file;
        return nullptr;
    }
    file->set_writable(mode.writable);
    try {
        gOpenFiles.push_back(file);
    } catch (...) {
        delete file;
        return nullptr;
    }
    return file;
}

// Under gTableLock.
void LeaveFile(SharedFile* file) {
    if (--file->handles > 0) return;
    for (size_t k = 0; k < gOpenFiles.size(); ++k) {
        if (gOpenFiles[k] == file) {
            gOpenFiles[k] = gOpenFiles.back();
            gOpenFiles.pop_back();
            break;
        }
    }
    delete file;
}

int32_t Open(const char* fileName, const OpenMode& mode, uint32_t permission) {
    FileIdentity identity;
    std::unique_ptr<FileBacking> backing;
    if (MemoryFilesOn()) {
        const MemoryBytes* bytes = nullptr;
        backing = OpenMemoryFile(fileName, mode, &bytes);
        identity = FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)};
    } else {
        backing = OpenSystemFile(fileName, mode, permission, &identity);
    }
    return OpenBacking(std::move(backing), identity, mode);
}

}  // namespace

int32_t OpenBacking(std::unique_ptr<FileBacking> backing, const FileIdentity& identity,
                    const OpenMode& mode) {
    if (backing == nullptr) return -1;

    std::lock_guard<std::mutex> lock(gTableLock);
    int32_t handle = 0;
    while (handle < kMaxOpenFiles && gHandles[handle].load(std::memory_order_relaxed) != nullptr) {
        ++handle;
    }
    if (handle == kMaxOpenFiles) return -1;
    SharedFile* file = JoinFile(std::move(backing), identity, mode);
    if (file == nullptr) return -1;
    auto* state = new (std::nothrow) FileHandle(file, mode.writable);
    if (state == nullptr) {
        ++file->handles;
        LeaveFile(file);
        return -1;
    }
    ++file->handles;
    gHandles[handle].store(state, std::memory_order_release);
    gOpenHandles.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

namespace {

void Close(int32_t handle) {
    if (handle < 0 || handle >= kMaxOpenFiles) return;
    std::lock_guard<std::mutex> lock(gTableLock);
    FileHandle* state = gHandles[handle].exchange(nullptr, std::memory_order_acq_rel);
    if (state == nullptr) return;
    gOpenHandles.fetch_sub(1, std::memory_order_relaxed);
    LeaveFile(state->file());
    delete state;
}

}  // namespace

FileHandle* FileOfHandle(int32_t handle) {
    if (handle < 0 || handle >= kMaxOpenFiles) return nullptr;
    return gHandles[handle].load(std::memory_order_acquire);
}

int32_t LiveFiles() {
    return gOpenHandles.load(std::memory_order_relaxed);
}

void CountBackingRead(uint64_t bytes) {
    gBackingRead.fetch_add(bytes, std::memory_order_relaxed);
}

void CountBackingWrite(uint64_t bytes) {
    gBackingWritten.fetch_add(bytes, std::memory_order_relaxed);
}

void FlushBuffersOf(const MemoryBytes* bytes) {
    std::lock_guard<std::mutex> lock(gTableLock);
    SharedFile* file =
        FindOpenFile(FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)});
    if (file != nullptr) file->Flush();
}

void ForgetBuffersOf(const MemoryBytes* bytes) {
    std::lock_guard<std::mutex> lock(gTableLock);
    SharedFile* file =
        FindOpenFile(FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)});
    if (file != nullptr) file->Forget();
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
    return qkernel::Open(fileName, *mode, permission);
}

void KernelClose(int32_t handle) {
    qkernel::Close(handle);
}

int32_t KernelRead(int32_t handle, void* buffer, uint32_t count) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_READ)) return 0;
    qkernel::FileHandle* file = qkernel::FileOfHandle(handle);
    if (file == nullptr || count > INT32_MAX) return -1;
    if (count == 0) return 0;
    if (buffer == nullptr) return -1;
    return file->Read(static_cast<uint8_t*>(buffer), count);
}

int32_t KernelWrite(int32_t handle, const void* buffer, uint32_t count) {
    // A refused truncation reports -1, so that it never looks like the 0 bytes asked.
    if (qkernel::CallMustFail(KERNEL_SERVICE_WRITE)) return count == 0 ? -1 : 0;
    qkernel::FileHandle* file = qkernel::FileOfHandle(handle);
    if (file == nullptr || count > INT32_MAX) return -1;
    if (count == 0) return file->Truncate();
    if (buffer == nullptr) return -1;
    return file->Write(static_cast<const uint8_t*>(buffer), count);
}

int32_t KernelSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_SEEK)) return -1;
    qkernel::FileHandle* file = qkernel::FileOfHandle(handle);
    if (file == nullptr) return -1;
    return file->Seek(offset, origin);
}

KernelTransferCounts KernelTestTransferCounts() {
    KernelTransferCounts counts;
    counts.bytesRead = qkernel::gBackingRead.load(std::memory_order_relaxed);
    counts.bytesWritten = qkernel::gBackingWritten.load(std::memory_order_relaxed);
    return counts;
}

}  // extern "C"
