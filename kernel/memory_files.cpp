// The table of memory files and their backing.
#include "kernel/memory_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "kernel/files_internal.h"
#include "kernel/test_hooks.h"

namespace qkernel {
namespace {

std::atomic<bool> gOn{false};
std::mutex gLock;
std::map<std::string, std::shared_ptr<MemoryBytes>> gFiles;

// The largest memory file, as a file system with a file size limit has one: a write beyond it
// stores nothing, as a write to a full disk. A gap that a write far past the end leaves costs
// memory here, where a disk keeps it sparse, and a crafted file can ask for gigabytes of it.
constexpr uint64_t kMaxMemoryFileBytes = uint64_t{16} << 20;

class MemoryFile final : public FileBacking {
  public:
    explicit MemoryFile(std::shared_ptr<MemoryBytes> file) : file_(std::move(file)) {}

    int64_t ReadAt(uint8_t* destination, uint64_t count, int64_t at) override {
        const std::vector<uint8_t>& bytes = file_->bytes;
        if (at < 0) return -1;
        if (static_cast<uint64_t>(at) >= bytes.size()) return 0;
        const uint64_t n = std::min<uint64_t>(count, bytes.size() - static_cast<uint64_t>(at));
        std::memcpy(destination, bytes.data() + at, n);
        return static_cast<int64_t>(n);
    }

    uint64_t WriteAt(const uint8_t* source, uint64_t count, int64_t at) override {
        std::vector<uint8_t>& bytes = file_->bytes;
        if (at < 0 || static_cast<uint64_t>(at) + count > kMaxMemoryFileBytes) return 0;
        const uint64_t end = static_cast<uint64_t>(at) + count;
        try {
            if (bytes.size() < end) bytes.resize(end, 0);
        } catch (...) {
            return 0;
        }
        std::memcpy(bytes.data() + at, source, count);
        return count;
    }

    bool Truncate(int64_t length) override {
        if (length < 0 || static_cast<uint64_t>(length) > kMaxMemoryFileBytes) return false;
        try {
            file_->bytes.resize(static_cast<size_t>(length), 0);
        } catch (...) {
            return false;
        }
        return true;
    }

    int64_t Length() override { return static_cast<int64_t>(file_->bytes.size()); }

  private:
    std::shared_ptr<MemoryBytes> file_;
};

}  // namespace

bool MemoryFilesOn() {
    return gOn.load(std::memory_order_relaxed);
}

std::unique_ptr<FileBacking> OpenMemoryFile(const char* fileName, const OpenMode& mode,
                                            const MemoryBytes** bytes) {
    try {
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gFiles.find(fileName);
        if (found == gFiles.end()) {
            if (!mode.create) return nullptr;
            found = gFiles.emplace(fileName, std::make_shared<MemoryBytes>()).first;
        } else if (mode.create) {
            found->second->bytes.clear();
        }
        *bytes = found->second.get();
        return std::make_unique<MemoryFile>(found->second);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace qkernel

extern "C" {

void KernelTestUseMemoryFiles(int32_t on) {
    qkernel::gOn.store(on != 0, std::memory_order_relaxed);
}

int32_t KernelTestPutMemoryFile(const char* fileName, const uint8_t* bytes, uint32_t size) {
    if (fileName == nullptr || (bytes == nullptr && size != 0)) return 0;
    try {
        std::lock_guard<std::mutex> lock(qkernel::gLock);
        auto& file = qkernel::gFiles[fileName];
        if (file == nullptr) file = std::make_shared<qkernel::MemoryBytes>();
        // Buffers of open handles describe the old bytes.
        qkernel::ForgetBuffersOf(file.get());
        file->bytes.assign(bytes, bytes + size);
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t KernelTestGetMemoryFile(const char* fileName, uint8_t* buffer, uint32_t capacity) {
    if (fileName == nullptr) return -1;
    std::lock_guard<std::mutex> lock(qkernel::gLock);
    auto found = qkernel::gFiles.find(fileName);
    if (found == qkernel::gFiles.end()) return -1;
    // Bytes still in an open handle's buffer belong to the file.
    qkernel::FlushBuffersOf(found->second.get());
    const std::vector<uint8_t>& bytes = found->second->bytes;
    if (buffer != nullptr) {
        std::memcpy(buffer, bytes.data(), std::min<size_t>(capacity, bytes.size()));
    }
    return static_cast<int32_t>(bytes.size());
}

int32_t KernelTestRemoveMemoryFile(const char* fileName) {
    if (fileName == nullptr) return 0;
    std::lock_guard<std::mutex> lock(qkernel::gLock);
    return qkernel::gFiles.erase(fileName) == 1 ? 1 : 0;
}

void KernelTestClearMemoryFiles() {
    std::lock_guard<std::mutex> lock(qkernel::gLock);
    qkernel::gFiles.clear();
}

}  // extern "C"
