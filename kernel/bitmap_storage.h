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

#include <cstdint>

#include "host/records.h"

namespace qkernel {

// One bitmap's pixels: `width` x `height` bytes, rows back to back from row 0.
struct Storage {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
};

// The live storage of a record; false when it has none.
bool StorageOf(const BitmapRecord* bitmap, Storage* storage);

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
