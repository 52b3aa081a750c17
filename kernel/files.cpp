// The kernel's file services: a table of handles, each a position in an open file that all
// handles of the same file share.
#include <atomic>
#include <chrono>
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

// A file closed by its last handle stays open this long, so that a host that opens the file for
// every page it loads opens it once; the few kept longest go first when more are kept.
constexpr int64_t kKeepClosedNanoseconds = 2 * 1000 * 1000 * 1000LL;
constexpr size_t kMaxClosedFiles = 4;

std::atomic<uint64_t> gBackingRead{0};
std::atomic<uint64_t> gBackingReads{0};
std::atomic<uint64_t> gSystemOpens{0};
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

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Under gTableLock.
void DropFile(SharedFile* file) {
    for (size_t k = 0; k < gOpenFiles.size(); ++k) {
        if (gOpenFiles[k] == file) {
            gOpenFiles[k] = gOpenFiles.back();
            gOpenFiles.pop_back();
            break;
        }
    }
    delete file;
}

// Under gTableLock: closes the kept files whose time is up, and the longest kept beyond the
// number allowed (`room` more are about to be kept).
void DropClosedFiles(int64_t now, size_t room) {
    for (;;) {
        SharedFile* oldest = nullptr;
        size_t kept = 0;
        for (SharedFile* file : gOpenFiles) {
            if (file->handles > 0) continue;
            ++kept;
            if (oldest == nullptr || file->closedAt < oldest->closedAt) oldest = file;
        }
        if (oldest == nullptr) return;
        if (now - oldest->closedAt < kKeepClosedNanoseconds && kept + room <= kMaxClosedFiles) {
            return;
        }
        DropFile(oldest);
    }
}

// Under gTableLock: the open (or kept) system file that `fileName` names, when the system shows
// the same file in the same state as when its backing was opened, so that its buffers hold what
// the file holds. A file not settled then may have changed without its times showing it.
SharedFile* FindUnchangedFile(const char* fileName) {
    SharedFile* named = nullptr;
    for (SharedFile* file : gOpenFiles) {
        if (file->stamp().settled && file->name() == fileName) {
            named = file;
            break;
        }
    }
    if (named == nullptr) return nullptr;
    FileIdentity identity;
    FileStamp stamp;
    if (!StampSystemFile(fileName, &identity, &stamp)) return nullptr;
    for (SharedFile* file : gOpenFiles) {
        if (file->identity() == identity && file->name() == fileName && file->stamp().settled &&
            file->stamp().SameFileState(stamp)) {
            return file;
        }
    }
    return nullptr;
}

// Under gTableLock: the open file of `identity`, joined or made from `backing`.
SharedFile* JoinFile(std::unique_ptr<FileBacking> backing, const FileIdentity& identity,
                     const FileStamp& stamp, const char* fileName, const OpenMode& mode) {
    SharedFile* file = FindOpenFile(identity);
    if (file != nullptr) {
        std::lock_guard<std::mutex> guard(file->lock());
        // A creating open has just emptied the file under the buffers.
        if (mode.create) file->Forget();
        file->Restamp(stamp);
        file->set_name(fileName);
        if (mode.writable && !file->writable()) file->Upgrade(std::move(backing));
        return file;
    }
    file = new (std::nothrow) SharedFile(std::move(backing), identity, stamp);
    if (file == nullptr) return nullptr;
    if (!file->ok()) {
        delete file;
        return nullptr;
    }
    file->set_writable(mode.writable);
    try {
        file->set_name(fileName);
        gOpenFiles.push_back(file);
    } catch (...) {
        delete file;
        return nullptr;
    }
    return file;
}

// Under gTableLock. A system file that this kernel only read is kept open for a while after its
// last close; one it wrote is closed at once, as its times no longer say what its buffers hold.
void LeaveFile(SharedFile* file) {
    if (--file->handles > 0) return;
    const bool keep = KeepsClosedFiles() && file->identity().device != kMemoryDevice &&
                      !file->writable() && file->stamp().settled;
    if (!keep) {
        DropFile(file);
        return;
    }
    file->closedAt = SteadyNanoseconds();
    DropClosedFiles(file->closedAt, 0);
}

// Under gTableLock.
int32_t FreeHandle() {
    int32_t handle = 0;
    while (handle < kMaxOpenFiles && gHandles[handle].load(std::memory_order_relaxed) != nullptr) {
        ++handle;
    }
    return handle;
}

// The files kept open after their last close are closed when the process ends.
struct ClosesKeptFiles {
    ~ClosesKeptFiles() {
        std::lock_guard<std::mutex> lock(gTableLock);
        DropClosedFiles(0, kMaxClosedFiles + 1);
    }
};
// After gTableLock and gOpenFiles, so that it goes before them.
ClosesKeptFiles gClosesKeptFiles;

// Under gTableLock: a new handle on `file`, joined or kept just now, or -1; a file that gets
// none goes back to where it was (a kept file to being kept).
int32_t AttachHandle(SharedFile* file, const OpenMode& mode) {
    const int32_t handle = FreeHandle();
    auto* state =
        handle == kMaxOpenFiles ? nullptr : new (std::nothrow) FileHandle(file, mode.writable);
    ++file->handles;
    if (state == nullptr) {
        LeaveFile(file);
        return -1;
    }
    gHandles[handle].store(state, std::memory_order_release);
    gOpenHandles.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

int32_t Open(const char* fileName, const OpenMode& mode, uint32_t permission) {
    std::lock_guard<std::mutex> lock(gTableLock);
    DropClosedFiles(SteadyNanoseconds(), 0);
    SharedFile* file = nullptr;
    if (!MemoryFilesOn() && !mode.writable) file = FindUnchangedFile(fileName);
    if (file == nullptr) {
        FileIdentity identity;
        FileStamp stamp;
        std::unique_ptr<FileBacking> backing;
        if (MemoryFilesOn()) {
            const MemoryBytes* bytes = nullptr;
            backing = OpenMemoryFile(fileName, mode, &bytes);
            identity = FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)};
        } else {
            backing = OpenSystemFile(fileName, mode, permission, &identity, &stamp);
        }
        if (backing == nullptr) return -1;
        if (FreeHandle() == kMaxOpenFiles) return -1;
        file = JoinFile(std::move(backing), identity, stamp, fileName, mode);
        if (file == nullptr) return -1;
    }
    return AttachHandle(file, mode);
}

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

int32_t OpenBacking(std::unique_ptr<FileBacking> backing, const FileIdentity& identity,
                    const OpenMode& mode) {
    if (backing == nullptr) return -1;
    std::lock_guard<std::mutex> lock(gTableLock);
    if (FreeHandle() == kMaxOpenFiles) return -1;
    // No name and no settled state: such a file is never found by name, nor kept after its last
    // close.
    SharedFile* file = JoinFile(std::move(backing), identity, FileStamp{}, "", mode);
    if (file == nullptr) return -1;
    return AttachHandle(file, mode);
}

FileHandle* FileOfHandle(int32_t handle) {
    if (handle < 0 || handle >= kMaxOpenFiles) return nullptr;
    return gHandles[handle].load(std::memory_order_acquire);
}

int32_t LiveFiles() {
    return gOpenHandles.load(std::memory_order_relaxed);
}

void CountBackingRead(uint64_t bytes) {
    gBackingRead.fetch_add(bytes, std::memory_order_relaxed);
    gBackingReads.fetch_add(1, std::memory_order_relaxed);
}

void CountSystemOpen() {
    gSystemOpens.fetch_add(1, std::memory_order_relaxed);
}

void CountBackingWrite(uint64_t bytes) {
    gBackingWritten.fetch_add(bytes, std::memory_order_relaxed);
}

void FlushBuffersOf(const MemoryBytes* bytes) {
    std::lock_guard<std::mutex> lock(gTableLock);
    SharedFile* file =
        FindOpenFile(FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)});
    if (file != nullptr) {
        std::lock_guard<std::mutex> guard(file->lock());
        file->Flush();
    }
}

void ForgetBuffersOf(const MemoryBytes* bytes) {
    std::lock_guard<std::mutex> lock(gTableLock);
    SharedFile* file =
        FindOpenFile(FileIdentity{kMemoryDevice, reinterpret_cast<uintptr_t>(bytes)});
    if (file != nullptr) {
        std::lock_guard<std::mutex> guard(file->lock());
        file->Forget();
    }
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

uint64_t KernelTestSystemOpenCount() {
    return qkernel::gSystemOpens.load(std::memory_order_relaxed);
}

void KernelTestCloseKeptFiles() {
    std::lock_guard<std::mutex> lock(qkernel::gTableLock);
    qkernel::DropClosedFiles(0, qkernel::kMaxClosedFiles + 1);
}

KernelTransferCounts KernelTestTransferCounts() {
    KernelTransferCounts counts;
    counts.bytesRead = qkernel::gBackingRead.load(std::memory_order_relaxed);
    counts.bytesWritten = qkernel::gBackingWritten.load(std::memory_order_relaxed);
    counts.reads = qkernel::gBackingReads.load(std::memory_order_relaxed);
    return counts;
}

}  // extern "C"
