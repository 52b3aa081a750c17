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

// Ties each bitmap record to its pixel block through a table of slots that grows by whole chunks
// and never shrinks. Adopting pixels takes a free slot, fills it and writes its index, generation
// and address into the record; detaching empties the slot, raises its generation and returns the
// index to the free list. Slots change hands only under gLock, while lookups read the atomics
// without it, so the order of the stores matters.
std::atomic<Slot*> gChunks[kMaxChunks];

namespace {

std::mutex gLock;
uint32_t gChunkCount = 0;
std::vector<uint32_t> gFreeSlots;
std::atomic<int32_t> gLiveStorages{0};

void StoreField(uint8_t* bytes, size_t at, uint32_t v) {
    std::memcpy(bytes + at, &v, sizeof(v));
}

void SetRecordAddress(BitmapRecord* bitmap, const uint8_t* pixels) {
    const uint64_t address = reinterpret_cast<uintptr_t>(pixels);
    std::memcpy(bitmap->kernel0, &address, sizeof(address));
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
        // Pushed from high to low because slots are taken from the back: the second chunk pushes
        // 2047 down to 1024, so 1024 is handed out first.
        for (uint32_t k = kSlotsPerChunk; k-- > 0;) {
            gFreeSlots.push_back(gChunkCount * kSlotsPerChunk + k);
        }
        // Release pairs with the acquire load in SlotAt, so a reader that sees the chunk also sees
        // its slots constructed.
        gChunks[gChunkCount].store(slots, std::memory_order_release);
        ++gChunkCount;
    }
    *index = gFreeSlots.back();
    gFreeSlots.pop_back();
    return true;
}

// The depth field stays, so a bitmap set up by KernelInitBitmap keeps it when KernelAllocBitmap
// replaces the storage.
void ClearBookkeeping(BitmapRecord* bitmap) {
    SetRecordAddress(bitmap, nullptr);
    StoreField(bitmap->kernel16, kSlotAt, 0);
    StoreField(bitmap->kernel16, kGenerationAt, 0);
}

}  // namespace

uint8_t* NewPixels(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    // Widened before multiplying: 65535 x 65535 is 4294836225, which overflows int32_t.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (bytes > kMaxBlockBytes) return nullptr;
    // An empty picture still gets an address, which marks the record as holding storage.
    return static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : static_cast<size_t>(bytes), 1));
}

void FreePixels(uint8_t* pixels) {
    std::free(pixels);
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
        // Stored last, with release: a lookup that matches this address also sees the width and
        // height above.
        slot->pixels.store(pixels, std::memory_order_release);
    }
    gLiveStorages.fetch_add(1, std::memory_order_relaxed);
    SetRecordAddress(bitmap, pixels);
    StoreField(bitmap->kernel16, kSlotAt, index);
    StoreField(bitmap->kernel16, kGenerationAt, generation);
    return true;
}

bool AttachStorage(BitmapRecord* bitmap, int32_t width, int32_t height) {
    // Done before allocating, so a failure leaves the record without storage rather than with the
    // old block.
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
        // Looked up under the lock, so when two copies of a record are detached, the second finds
        // the slot emptied and frees nothing.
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
