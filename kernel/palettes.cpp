// Palette handles, shared between identical palettes so that replaying frames that carry the same
// colours again does not grow the kernel's memory.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/kernel.h"
#include "kernel/live_resources.h"
#include "kernel/palette_table.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

// Handles start well above small integers, so that a stray count or flag is not taken for one.
constexpr uint32_t kFirstHandle = 0x1000;
// 256 MiB of palettes at most; a file that changes colours in every frame stays far below.
constexpr size_t kMaxPalettes = 256 * 1024;

// The entry counts a caller may ask for: a full table, or the six-cube of stamps.
constexpr int32_t kFullPaletteCount = 256;
constexpr int32_t kSixCubeCount = 216;

std::mutex gLock;
// Keyed by the entries' bytes; the length tells the count.
std::unordered_map<std::string, uint32_t> gHandles;
std::vector<std::string> gPalettes;

}  // namespace

uint32_t InternPalette(const uint8_t* entries, int32_t count) {
    if (entries == nullptr || count <= 0 || count > kMaxPaletteEntries) return 0;
    try {
        std::string key(reinterpret_cast<const char*>(entries), count * kPaletteEntryBytes);
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gHandles.find(key);
        if (found != gHandles.end()) return found->second;
        if (gPalettes.size() >= kMaxPalettes) return 0;
        const uint32_t handle = kFirstHandle + static_cast<uint32_t>(gPalettes.size());
        gPalettes.push_back(key);
        try {
            gHandles.emplace(std::move(key), handle);
        } catch (...) {
            gPalettes.pop_back();
            throw;
        }
        return handle;
    } catch (...) {
        return 0;
    }
}

int32_t PaletteEntries(uint32_t handle, uint8_t* entries) {
    if (handle < kFirstHandle) return 0;
    std::lock_guard<std::mutex> lock(gLock);
    const size_t index = handle - kFirstHandle;
    if (index >= gPalettes.size()) return 0;
    const std::string& palette = gPalettes[index];
    std::memcpy(entries, palette.data(), palette.size());
    return static_cast<int32_t>(palette.size() / kPaletteEntryBytes);
}

int32_t PaletteCount() {
    std::lock_guard<std::mutex> lock(gLock);
    return static_cast<int32_t>(gPalettes.size());
}

}  // namespace qkernel

extern "C" {

uint32_t KernelCreatePalette(const uint8_t* entries, int32_t count) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_CREATE_PALETTE)) return 0;
    if (count != qkernel::kFullPaletteCount && count != qkernel::kSixCubeCount) return 0;
    return qkernel::InternPalette(entries, count);
}

int32_t KernelGetPaletteEntries(uint32_t handle, uint8_t* entries, int32_t maxCount) {
    if (entries == nullptr || maxCount <= 0) return 0;
    uint8_t all[qkernel::kMaxPaletteEntries * qkernel::kPaletteEntryBytes];
    const int32_t count = qkernel::PaletteEntries(handle, all);
    const int32_t copied = count < maxCount ? count : maxCount;
    std::memcpy(entries, all, static_cast<size_t>(copied) * qkernel::kPaletteEntryBytes);
    return copied;
}

}  // extern "C"
