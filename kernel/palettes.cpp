// Palette handles, shared between identical palettes and counted by the records that use them.
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/kernel.h"
#include "kernel/live_resources.h"
#include "kernel/palette_table.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

// Handles start well above small integers, so that a stray count or flag is not taken for one.
constexpr uint32_t kFirstHandle = 0x1000;

// The entry counts a caller may ask for: a full table, or the six-cube of stamps.
constexpr int32_t kFullPaletteCount = KERNEL_PALETTE_ENTRIES;
constexpr int32_t kSixCubeCount = KERNEL_PALETTE_CUBE_ENTRIES;

// References no record holds yet wait in a queue, oldest first; a handle appears once for each.
// A maker's reference waits for the first record that uses the handle through a service; a hold
// that a record gave up waits for the outside bitmap its rows went to.
enum Waiting : uint8_t { kMade, kHeld, kWaitingKinds };
constexpr uint32_t kAnyWaiting = (1u << kMade) | (1u << kHeld);
constexpr uint32_t kHeldOnly = 1u << kHeld;

struct Palette {
    uint32_t handle = 0;
    uint32_t references = 0;               // counted by records, holds, and unclaimed ones
    uint32_t waiting[kWaitingKinds] = {};  // of them in the queue, by kind
};

std::mutex gLock;
// Keyed by the entries' bytes (the length tells the count): the only copy of them.
std::unordered_map<std::string, Palette> gPalettes;
std::unordered_map<uint32_t, std::unordered_map<std::string, Palette>::iterator> gByHandle;
struct Unclaimed {
    uint32_t handle;
    Waiting kind;
};
std::deque<Unclaimed> gUnclaimed;
uint32_t gNextHandle = kFirstHandle;

// Under gLock: the palette of a handle, or null.
Palette* Find(uint32_t handle) {
    auto found = gByHandle.find(handle);
    return found == gByHandle.end() ? nullptr : &found->second->second;
}

// Under gLock.
void Drop(uint32_t handle) {
    auto found = gByHandle.find(handle);
    if (found == gByHandle.end()) return;
    if (--found->second->second.references > 0) return;
    gPalettes.erase(found->second);
    gByHandle.erase(found);
}

// Under gLock: one more reference of a held palette that no record holds; the oldest goes when
// there are too many.
// Under gLock, with a reference waiting: the oldest of them goes.
void DropOldestUnclaimed() {
    const Unclaimed oldest = gUnclaimed.front();
    gUnclaimed.pop_front();
    if (Palette* p = Find(oldest.handle)) --p->waiting[oldest.kind];
    Drop(oldest.handle);
}

void AddUnclaimed(Palette* palette, Waiting kind) {
    gUnclaimed.push_back({palette->handle, kind});
    ++palette->waiting[kind];
    if (gUnclaimed.size() > kMaxUnclaimed) DropOldestUnclaimed();
}

// Under gLock: a reference that its holder gives up, though a bitmap the kernel never saw may
// still use the palette, waits to be claimed.
void Unclaim(uint32_t handle) {
    Palette* palette = Find(handle);
    if (palette == nullptr) return;
    try {
        AddUnclaimed(palette, kHeld);
    } catch (...) {
        Drop(handle);
    }
}

// Under gLock: takes the newest unclaimed reference on the palette of the kinds in `kinds` out
// of the queue. The counts spare a walk through the queue when there is none.
bool RemoveUnclaimed(Palette* palette, uint32_t kinds) {
    uint32_t waiting = 0;
    for (int kind = 0; kind < kWaitingKinds; ++kind) {
        if (kinds & (1u << kind)) waiting += palette->waiting[kind];
    }
    if (waiting == 0) return false;
    for (auto it = gUnclaimed.rbegin(); it != gUnclaimed.rend(); ++it) {
        if (it->handle == palette->handle && (kinds & (1u << it->kind)) != 0) {
            --palette->waiting[it->kind];
            gUnclaimed.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// Under gLock: a reference for a record that now names `handle`: an unclaimed one when there is
// one, a new one otherwise. False for a handle the kernel does not hold.
bool Take(uint32_t handle) {
    Palette* palette = Find(handle);
    if (palette == nullptr) return false;
    if (RemoveUnclaimed(palette, kAnyWaiting)) return true;
    ++palette->references;
    return true;
}

// Under gLock: a handle no palette has.
uint32_t FreshHandle() {
    for (;;) {
        const uint32_t handle = gNextHandle;
        gNextHandle = gNextHandle == UINT32_MAX ? kFirstHandle : gNextHandle + 1;
        if (gByHandle.find(handle) == gByHandle.end()) return handle;
    }
}

void StoreMarks(BitmapRecord* bitmap, const PaletteMarks& marks) {
    std::memcpy(bitmap->kernel52 + kCountedAt, &marks.counted, sizeof(marks.counted));
    std::memcpy(bitmap->kernel52 + kExposedAt, &marks.exposed, sizeof(marks.exposed));
    std::memcpy(bitmap->kernel52 + kAddressAt, &marks.at, sizeof(marks.at));
}

// The marks that are this record's own: a record copied from elsewhere holds nothing.
PaletteMarks OwnMarks(const BitmapRecord* bitmap) {
    PaletteMarks marks;
    LoadMarks(bitmap, &marks);
    if (marks.at != reinterpret_cast<uintptr_t>(bitmap)) marks = PaletteMarks{0, 0, 0};
    return marks;
}

}  // namespace

uint32_t InternPalette(const uint8_t* entries, int32_t count) {
    if (entries == nullptr || count <= 0 || count > kMaxPaletteEntries) return 0;
    try {
        std::string key(reinterpret_cast<const char*>(entries), count * kPaletteEntryBytes);
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gPalettes.find(key);
        if (found == gPalettes.end()) {
            found = gPalettes.emplace(std::move(key), Palette{FreshHandle(), 0}).first;
            try {
                gByHandle.emplace(found->second.handle, found);
            } catch (...) {
                gPalettes.erase(found);
                throw;
            }
        }
        ++found->second.references;
        const uint32_t handle = found->second.handle;
        AddUnclaimed(&found->second, kMade);
        return handle;
    } catch (...) {
        return 0;
    }
}

int32_t PaletteEntries(uint32_t handle, uint8_t* entries) {
    std::lock_guard<std::mutex> lock(gLock);
    auto found = gByHandle.find(handle);
    if (found == gByHandle.end()) return 0;
    const std::string& bytes = found->second->first;
    std::memcpy(entries, bytes.data(), bytes.size());
    return static_cast<int32_t>(bytes.size() / kPaletteEntryBytes);
}

void SettlePaletteSlow(BitmapRecord* bitmap) {
    PaletteMarks marks = OwnMarks(bitmap);
    std::lock_guard<std::mutex> lock(gLock);
    const uint32_t now = bitmap->palette;
    const uint32_t before = marks.counted;
    marks.counted = 0;
    try {
        if (now != 0 && Take(now)) marks.counted = now;
    } catch (...) {
        // A reference the kernel cannot note is not counted; the palette stays with its others.
    }
    if (before != 0) Drop(before);
    marks.at = reinterpret_cast<uintptr_t>(bitmap);
    StoreMarks(bitmap, marks);
}

void ExposePaletteSlow(BitmapRecord* bitmap) {
    PaletteMarks marks = OwnMarks(bitmap);
    std::lock_guard<std::mutex> lock(gLock);
    const uint32_t before = marks.exposed;
    marks.exposed = 0;
    auto found = gByHandle.find(marks.counted);
    if (found != gByHandle.end()) {
        ++found->second->second.references;
        marks.exposed = marks.counted;
    }
    // The bitmap that the earlier rows went to may still show them.
    if (before != 0) Unclaim(before);
    marks.at = reinterpret_cast<uintptr_t>(bitmap);
    StoreMarks(bitmap, marks);
}

void ReleasePalette(BitmapRecord* bitmap) {
    const PaletteMarks marks = OwnMarks(bitmap);
    const uint32_t named = bitmap->palette;
    if (marks.counted == 0 && marks.exposed == 0 && named == 0) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (marks.counted != 0) Drop(marks.counted);
    // A handle the record names but never used through a service (a host's bitmap that the
    // module filled, a byte copy, a record whose field was set just before it goes) was never
    // counted for it. The maker's reference on it is owed to the record the handle was made
    // for, which the kernel may not have met yet: a canvas without rows is never asked for
    // one. So only a hold left for a bitmap that rows went to is let go of here; a maker's
    // reference that nobody takes waits among the unclaimed ones like any other.
    if (named != 0 && named != marks.counted) {
        Palette* palette = Find(named);
        if (palette != nullptr && RemoveUnclaimed(palette, kHeldOnly)) Drop(named);
    }
    if (marks.exposed != 0) Unclaim(marks.exposed);
    StoreMarks(bitmap, PaletteMarks{0, 0, 0});
}

void ForgetUnclaimedPalettes() {
    std::lock_guard<std::mutex> lock(gLock);
    while (!gUnclaimed.empty()) DropOldestUnclaimed();
    // The queue's blocks go too, so that a run leaves the heap as it found it.
    gUnclaimed.shrink_to_fit();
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
