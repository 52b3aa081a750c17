// Pixel storage of bitmaps and the kernel's bookkeeping inside a BitmapRecord.
//
// The record's opaque bytes hold, for the kernel only:
//   kernel0[0..8)   the storage's address (8 bytes, so that it fits 64-bit builds)
//   kernel16[0..4)  bits per pixel set by KernelInitBitmap (0: never initialised)
//   kernel16[4..8)  slot of the storage in the kernel's storage table
//   kernel16[8..12) generation of that slot when the storage was attached
// A zero-filled record has no storage. A storage counts only while its slot still holds the same
// address and generation, so a stale or copied record never reaches freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/records.h"

namespace qkernel {

constexpr size_t kDepthAt = 0;
constexpr size_t kSlotAt = 4;
constexpr size_t kGenerationAt = 8;

// Slots live in fixed chunks that never move, so row services read them without a lock.
constexpr uint32_t kSlotsPerChunk = 1024;
constexpr uint32_t kMaxChunks = 1024;

struct Slot {
    std::atomic<uint8_t*> pixels{nullptr};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<uint32_t> generation{1};
};

extern std::atomic<Slot*> gChunks[kMaxChunks];

inline uint32_t LoadField(const uint8_t* bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof(v));
    return v;
}

inline uint8_t* RecordAddress(const BitmapRecord* bitmap) {
    uint64_t address;
    std::memcpy(&address, bitmap->kernel0, sizeof(address));
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

inline Slot* SlotAt(uint32_t index) {
    const uint32_t chunk = index / kSlotsPerChunk;
    if (chunk >= kMaxChunks) return nullptr;
    Slot* slots = gChunks[chunk].load(std::memory_order_acquire);
    if (slots == nullptr) return nullptr;
    return &slots[index % kSlotsPerChunk];
}

// The slot of a record's live storage, or null.
inline Slot* LiveSlot(const BitmapRecord* bitmap) {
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

// One bitmap's pixels: `width` x `height` bytes, rows back to back from row 0.
struct Storage {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
};

// The live storage of a record; false when it has none. Inline: every row transfer asks.
inline bool StorageOf(const BitmapRecord* bitmap, Storage* storage) {
    if (bitmap == nullptr) return false;
    const Slot* slot = LiveSlot(bitmap);
    if (slot == nullptr) return false;
    storage->pixels = slot->pixels.load(std::memory_order_relaxed);
    storage->width = slot->width.load(std::memory_order_relaxed);
    storage->height = slot->height.load(std::memory_order_relaxed);
    return true;
}

// Attaches fresh storage of width x height bytes, all zero, releasing any old storage first.
// False (and no storage) when the size is over the cap or memory runs out.
bool AttachStorage(BitmapRecord* bitmap, int32_t width, int32_t height);

// Makes `pixels` (from NewPixels) the record's storage, releasing any old storage first.
// False when the kernel cannot track another storage; `pixels` is released then.
bool AdoptPixels(BitmapRecord* bitmap, uint8_t* pixels, int32_t width, int32_t height);

// Releases the record's storage, if any, and clears the bookkeeping of it.
void DetachStorage(BitmapRecord* bitmap);

// Zeroed pixel memory for width x height bytes, or null; released with FreePixels.
uint8_t* NewPixels(int32_t width, int32_t height);
void FreePixels(uint8_t* pixels);

int32_t RecordDepth(const BitmapRecord* bitmap);
void SetRecordDepth(BitmapRecord* bitmap, int32_t depth);

}  // namespace qkernel
