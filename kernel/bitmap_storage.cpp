// The table of live bitmap storages and the bookkeeping bytes of bitmap records.
#include "kernel/bitmap_storage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/limits.h"
#include "kernel/live_resources.h"

namespace qkernel {
namespace {

constexpr size_t kDepthAt = 0;
constexpr size_t kSlotAt = 4;
constexpr size_t kGenerationAt = 8;

// Slots live in fixed chunks that never move, so row services read them without the lock.
constexpr uint32_t kSlotsPerChunk = 1024;
constexpr uint32_t kMaxChunks = 1024;

struct Slot {
    std::atomic<uint8_t*> pixels{nullptr};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<uint32_t> generation{1};
};

std::mutex gLock;
std::atomic<Slot*> gChunks[kMaxChunks];
uint32_t gChunkCount = 0;
std::vector<uint32_t> gFreeSlots;
std::atomic<int32_t> gLiveStorages{0};

uint32_t LoadField(const uint8_t* bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof(v));
    return v;
}
void StoreField(uint8_t* bytes, size_t at, uint32_t v) {
    std::memcpy(bytes + at, &v, sizeof(v));
}

uint8_t* RecordAddress(const BitmapRecord* bitmap) {
    uint64_t address;
    std::memcpy(&address, bitmap->kernel0, sizeof(address));
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}
void SetRecordAddress(BitmapRecord* bitmap, const uint8_t* pixels) {
    const uint64_t address = reinterpret_cast<uintptr_t>(pixels);
    std::memcpy(bitmap->kernel0, &address, sizeof(address));
}

Slot* SlotAt(uint32_t index) {
    const uint32_t chunk = index / kSlotsPerChunk;
    if (chunk >= kMaxChunks) return nullptr;
    Slot* slots = gChunks[chunk].load(std::memory_order_acquire);
    if (slots == nullptr) return nullptr;
    return &slots[index % kSlotsPerChunk];
}

// Under gLock: a free slot index, growing the table by a chunk when needed.
bool TakeSlot(uint32_t* index) {
    if (gFreeSlots.empty()) {
        if (gChunkCount == kMaxChunks) return false;
        Slot* slots = new (std::nothrow) Slot[kSlotsPerChunk];
        if (slots == nullptr) return false;
        try {
            // Room for every slot at once, so that returning a slot never allocates.
            gFreeSlots.reserve((gChunkCount + 1) * kSlotsPerChunk);
        } catch (...) {
            delete[] slots;
            return false;
        }
        for (uint32_t k = kSlotsPerChunk; k-- > 0;) {
            gFreeSlots.push_back(gChunkCount * kSlotsPerChunk + k);
        }
        gChunks[gChunkCount].store(slots, std::memory_order_release);
        ++gChunkCount;
    }
    *index = gFreeSlots.back();
    gFreeSlots.pop_back();
    return true;
}

// The slot of a record's live storage, or null.
Slot* LiveSlot(const BitmapRecord* bitmap) {
    const uint8_t* pixels = RecordAddress(bitmap);
    if (pixels == nullptr) return nullptr;
    Slot* slot = SlotAt(LoadField(bitmap->kernel16, kSlotAt));
    if (slot == nullptr) return nullptr;
    if (slot->pixels.load(std::memory_order_acquire) != pixels) return nullptr;
    if (slot->generation.load(std::memory_order_relaxed) !=
        LoadField(bitmap->kernel16, kGenerationAt)) {
        return nullptr;
    }
    return slot;
}

void ClearBookkeeping(BitmapRecord* bitmap) {
    SetRecordAddress(bitmap, nullptr);
    StoreField(bitmap->kernel16, kSlotAt, 0);
    StoreField(bitmap->kernel16, kGenerationAt, 0);
}

}  // namespace

uint8_t* NewPixels(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (bytes > kMaxBlockBytes) return nullptr;
    // An empty picture still gets an address, which marks the record as holding storage.
    return static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : static_cast<size_t>(bytes), 1));
}

void FreePixels(uint8_t* pixels) {
    std::free(pixels);
}

bool StorageOf(const BitmapRecord* bitmap, Storage* storage) {
    if (bitmap == nullptr) return false;
    const Slot* slot = LiveSlot(bitmap);
    if (slot == nullptr) return false;
    storage->pixels = slot->pixels.load(std::memory_order_relaxed);
    storage->width = slot->width.load(std::memory_order_relaxed);
    storage->height = slot->height.load(std::memory_order_relaxed);
    return true;
}

bool AdoptPixels(BitmapRecord* bitmap, uint8_t* pixels, int32_t width, int32_t height) {
    DetachStorage(bitmap);
    uint32_t index;
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!TakeSlot(&index)) {
            FreePixels(pixels);
            return false;
        }
        Slot* slot = SlotAt(index);
        slot->width.store(width, std::memory_order_relaxed);
        slot->height.store(height, std::memory_order_relaxed);
        generation = slot->generation.load(std::memory_order_relaxed);
        slot->pixels.store(pixels, std::memory_order_release);
    }
    gLiveStorages.fetch_add(1, std::memory_order_relaxed);
    SetRecordAddress(bitmap, pixels);
    StoreField(bitmap->kernel16, kSlotAt, index);
    StoreField(bitmap->kernel16, kGenerationAt, generation);
    return true;
}

bool AttachStorage(BitmapRecord* bitmap, int32_t width, int32_t height) {
    DetachStorage(bitmap);
    uint8_t* pixels = NewPixels(width, height);
    if (pixels == nullptr) return false;
    return AdoptPixels(bitmap, pixels, width, height);
}

void DetachStorage(BitmapRecord* bitmap) {
    if (bitmap == nullptr) return;
    uint8_t* pixels = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        Slot* slot = LiveSlot(bitmap);
        if (slot != nullptr) {
            pixels = slot->pixels.exchange(nullptr, std::memory_order_acq_rel);
            // A new generation makes every other record naming this slot stale.
            slot->generation.fetch_add(1, std::memory_order_relaxed);
            gFreeSlots.push_back(LoadField(bitmap->kernel16, kSlotAt));
        }
    }
    if (pixels != nullptr) {
        FreePixels(pixels);
        gLiveStorages.fetch_sub(1, std::memory_order_relaxed);
    }
    ClearBookkeeping(bitmap);
}

int32_t RecordDepth(const BitmapRecord* bitmap) {
    return static_cast<int32_t>(LoadField(bitmap->kernel16, kDepthAt));
}

void SetRecordDepth(BitmapRecord* bitmap, int32_t depth) {
    StoreField(bitmap->kernel16, kDepthAt, static_cast<uint32_t>(depth));
}

int32_t LiveBitmaps() {
    return gLiveStorages.load(std::memory_order_relaxed);
}

}  // namespace qkernel
