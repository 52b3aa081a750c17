// Read-only files over a caller's bytes.
#include "kernel/span_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "host/kernel.h"
#include "kernel/files_internal.h"

namespace qkernel {
namespace {

// Told apart from the system's files and the memory files by a device number no system uses;
// each span gets an identity of its own, so two spans never share a buffer.
constexpr uint64_t kSpanDevice = ~uint64_t{0} - 1;
std::atomic<uint64_t> gNextSpan{1};

class SpanFile final : public FileBacking {
  public:
    SpanFile(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}

    int64_t ReadAt(uint8_t* destination, uint64_t count, int64_t at) override {
        if (at < 0) return -1;
        if (static_cast<uint64_t>(at) >= size_) return 0;
        const uint64_t n = std::min<uint64_t>(count, size_ - static_cast<uint64_t>(at));
        std::memcpy(destination, bytes_ + at, n);
        return static_cast<int64_t>(n);
    }
    uint64_t WriteAt(const uint8_t*, uint64_t, int64_t) override { return 0; }
    bool Truncate(int64_t) override { return false; }
    int64_t Length() override { return static_cast<int64_t>(size_); }

  private:
    const uint8_t* bytes_;
    uint64_t size_;
};

}  // namespace

int32_t OpenSpanFile(const uint8_t* bytes, uint64_t size) {
    if (bytes == nullptr && size != 0) return -1;
    // The kernel's offsets are signed 32-bit numbers.
    if (size > static_cast<uint64_t>(INT32_MAX)) return -1;
    std::unique_ptr<FileBacking> backing(new (std::nothrow) SpanFile(bytes, size));
    const FileIdentity identity{kSpanDevice, gNextSpan.fetch_add(1, std::memory_order_relaxed)};
    const OpenMode mode{KERNEL_OPEN_READ, false, false};
    return OpenBacking(std::move(backing), identity, mode);
}

}  // namespace qkernel
