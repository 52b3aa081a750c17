// Services of the host imaging library's kernel that the module calls. In production the host
// supplies them; kernel/ holds a stand-in so that the module builds, runs and is tested alone.
#pragma once

#include <cstdint>

#include "host/call_convention.h"
#include "host/records.h"

// Open flags and the permission that goes with each.
constexpr uint32_t KERNEL_OPEN_READ = 0x8000;
constexpr uint32_t KERNEL_OPEN_READ_WRITE = 0x8002;
constexpr uint32_t KERNEL_OPEN_CREATE = 0x8302;  // read and write, created if missing, truncated
constexpr uint32_t KERNEL_PERMISSION_READ = 0x100;
constexpr uint32_t KERNEL_PERMISSION_WRITE = 0x80;

constexpr int32_t KERNEL_SEEK_SET = 0;
constexpr int32_t KERNEL_SEEK_CURRENT = 1;
constexpr int32_t KERNEL_SEEK_END = 2;

constexpr int32_t KERNEL_RESIZE_QUALITY = 2;         // box filter through the palette
constexpr uint32_t KERNEL_REDUCE_NEAREST = 0x10010;  // nearest of the given entries

// Palette entries: blue, green, red, 0. A palette is made of 256 of them, or of the 216 of the
// six-level cube of postage stamps.
constexpr uint32_t KERNEL_PALETTE_ENTRY_BYTES = 4;
constexpr int32_t KERNEL_PALETTE_ENTRIES = 256;
constexpr int32_t KERNEL_PALETTE_CUBE_ENTRIES = 216;
constexpr uint32_t KERNEL_PALETTE_BYTES = KERNEL_PALETTE_ENTRIES * KERNEL_PALETTE_ENTRY_BYTES;

extern "C" {
// The stand-in kernel is its own shared library; the module imports these services from it.
#if defined(FLIC_KERNEL_BUILD)
#define KERNEL_API FLIC_DLL_EXPORT
#else
#define KERNEL_API FLIC_DLL_IMPORT
#endif

// Files. A handle is a small non-negative integer; -1 is a failure.
KERNEL_API int32_t FLIC_CALL KernelOpen(const char* fileName, uint32_t openFlags,
                                        uint32_t permission);
KERNEL_API void FLIC_CALL KernelClose(int32_t handle);
// Bytes transferred; anything other than the count asked is a failure.
KERNEL_API int32_t FLIC_CALL KernelRead(int32_t handle, void* buffer, uint32_t count);
// A count of 0 ends the file at the current position.
KERNEL_API int32_t FLIC_CALL KernelWrite(int32_t handle, const void* buffer, uint32_t count);
// New absolute position, or -1.
KERNEL_API int32_t FLIC_CALL KernelSeek(int32_t handle, int32_t offset, int32_t origin);

// Memory blocks; contents undefined.
KERNEL_API void* FLIC_CALL KernelAlloc(uint32_t size);
KERNEL_API void FLIC_CALL KernelFree(void* block);

// Bitmaps. Results: 1, or a negative code.
KERNEL_API int32_t FLIC_CALL KernelInitBitmap(BitmapRecord* bitmap, int32_t width, int32_t height,
                                              int32_t bitsPerPixel);
KERNEL_API int32_t FLIC_CALL KernelAllocBitmap(BitmapRecord* bitmap, int32_t flags);
KERNEL_API void FLIC_CALL KernelClearBitmap(BitmapRecord* bitmap);
// Bytes copied; 0 for a row outside the picture or a bitmap without storage.
KERNEL_API int32_t FLIC_CALL KernelGetRow(BitmapRecord* bitmap, void* buffer, int32_t row,
                                          int32_t count);
KERNEL_API int32_t FLIC_CALL KernelPutRow(BitmapRecord* bitmap, const void* buffer, int32_t row,
                                          int32_t count);
KERNEL_API int32_t FLIC_CALL KernelCopyBitmap(BitmapRecord* destination,
                                              const BitmapRecord* source);
KERNEL_API int32_t FLIC_CALL KernelResizeBitmap(BitmapRecord* bitmap, int32_t width, int32_t height,
                                                int32_t mode);
KERNEL_API int32_t FLIC_CALL KernelColorReduce(BitmapRecord* destination, BitmapRecord* source,
                                               int32_t bitsPerPixel, uint32_t flags,
                                               const uint8_t* entries, int32_t reserved1,
                                               int32_t colorCount, int32_t reserved2,
                                               int32_t reserved3);
KERNEL_API void FLIC_CALL KernelReleaseBitmap(BitmapRecord* bitmap);
KERNEL_API void FLIC_CALL KernelFreeBitmap(BitmapRecord* bitmap);
KERNEL_API int32_t FLIC_CALL KernelFinishStamp(BitmapRecord* bitmap);

// Palettes: KERNEL_PALETTE_ENTRIES or KERNEL_PALETTE_CUBE_ENTRIES entries. 0 is a failure.
KERNEL_API uint32_t FLIC_CALL KernelCreatePalette(const uint8_t* entries, int32_t count);
// For hosts: copy a handle's entries out; returns the entry count, 0 if unknown.
KERNEL_API int32_t FLIC_CALL KernelGetPaletteEntries(uint32_t handle, uint8_t* entries,
                                                     int32_t maxCount);
// For hosts: the bits per pixel a bitmap was initialised with (0 when never initialised).
KERNEL_API int32_t FLIC_CALL KernelBitmapDepth(const BitmapRecord* bitmap);
}
