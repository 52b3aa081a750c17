// Records shared with the host. Their byte layouts are a binary contract: offsets are checked at
// compile time on 32-bit builds, where pointers are 4 bytes; on 64-bit builds only the pointer
// fields widen. Fields the module never touches are kept as opaque byte runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/call_convention.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the module reads and writes little-endian records in place");

#define FLIC_PACKED __attribute__((packed))

// The kernel's bitmap record. The module owns only the named fields; the kernel keeps its own
// bookkeeping (depth, storage) in the opaque bytes.
struct FLIC_PACKED BitmapRecord {
    uint8_t kernel0[8];
    int32_t width;   // 8
    int32_t height;  // 12
    uint8_t kernel16[24];
    uint32_t palette;    // 40: kernel palette handle
    uint32_t rowOrder;   // 44: 2 = rows of a page to save are fetched from the last row up
    uint32_t rowsReady;  // 48: fltLoad sets 1
    uint8_t kernel52[32];
    uint32_t delay;  // 84: frame delay in milliseconds
    uint8_t kernel88[68];
};

// Persistent decoding state of one file (and the layout of scratch canvases).
struct FLIC_PACKED FlicDecodeState {
    BitmapRecord canvas;     // picture decoded so far, header width x height, row 0 at the top
    uint8_t palette[768];    // red, green, blue of entries 0..255, 8 bits each
    uint16_t framesApplied;  // frames counted from the first that the canvas shows
};

struct FLIC_PACKED DecodeStateHolder {
    uint8_t host0[1144];
    FlicDecodeState* decodeState;  // 1144: null until fltInfo attaches a state
};

constexpr size_t kCompressionTextSize = 20;

struct FLIC_PACKED FileInfoRecord {
    int32_t format;  // 0: 134 FLC, 61 FLI
    uint8_t host4[16];
    int32_t width;         // 20
    int32_t height;        // 24
    int32_t bitsPerPixel;  // 28
    uint8_t host32[4];
    uint32_t imageSize;                      // 36: rows padded to 4 bytes
    char compression[kCompressionTextSize];  // 40
    int32_t field60;                         // 60: 0
    int32_t field64;                         // 64: 1
    int32_t pageNumber;                      // 68
    int32_t totalPages;                      // 72
    int32_t field76;                         // 76: 10000
    int32_t field80;                         // 80: 10000
    uint32_t flags;                          // 84: bit 0x20 set, others kept
    int32_t field88;                         // 88: 0
    int32_t width2;                          // 92
    int32_t height2;                         // 96
};

constexpr uint32_t FILE_INFO_FLAG_MULTI_PAGE = 0x20;
constexpr int32_t FORMAT_FLC = 134;
constexpr int32_t FORMAT_FLI = 61;

struct FLIC_PACKED InfoRequest {
    uint8_t host0[4];
    int32_t fileHandle;        // 4: opened and closed by the host
    FileInfoRecord* fileInfo;  // 8
    uint8_t host12[20];
    int32_t pageNumber;  // 32: 1-based, rewritten to the frame count when out of range
    uint8_t host36[4];
    DecodeStateHolder* holder;  // 40, may be null
};

// Row delivery of fltLoad: context, bitmap, row, flags, row number, row count (1), user data.
using LoadRowCallback = int32_t(FLIC_CALL*)(uint32_t callbackContext, BitmapRecord* bitmap,
                                            uint8_t* row, uint32_t flags, int32_t rowNumber,
                                            int32_t rowCount, uint32_t callbackUserData);

struct FLIC_PACKED LoadRequest {
    const char* fileName;         // 0
    BitmapRecord* bitmap;         // 4
    LoadRowCallback rowCallback;  // 8
    uint32_t callbackUserData;    // 12
    uint8_t host16[20];
    int32_t pageNumber;  // 36: 1-based; 0 or less, or past the end, means the last frame
    uint8_t host40[48];
    uint32_t callbackContext;   // 88
    DecodeStateHolder* holder;  // 92
};

constexpr uint32_t ROW_FLAGS_BASE = 0x23;
constexpr uint32_t ROW_FLAG_FIRST = 0x04;
constexpr uint32_t ROW_FLAG_LAST = 0x08;

// The prepared palette block: 256 entries of blue, green, red, unused, from byte 8 on.
constexpr size_t kPreparedPaletteEntriesOffset = 8;
constexpr uint32_t kPreparedPaletteEntryBytes = 4;

// Nine arguments: source bitmap, &prepared picture, 8, &flags, &callback word, 1,
// callbackValue1, callbackValue2, &prepared palette. A result below 1 ends the save.
using SavePrepareCallback = int32_t(FLIC_CALL*)(BitmapRecord* source,
                                                BitmapRecord** preparedPicture,
                                                int32_t bitsPerPixel, uint32_t* flags,
                                                uint32_t* callbackWord, int32_t one,
                                                uint32_t callbackValue1, uint32_t callbackValue2,
                                                uint8_t** preparedPalette);
// Five arguments: source bitmap, &prepared picture, &flags, &callback word, &prepared palette.
using SaveCleanupCallback = int32_t(FLIC_CALL*)(BitmapRecord* source,
                                                BitmapRecord** preparedPicture, uint32_t* flags,
                                                uint32_t* callbackWord, uint8_t** preparedPalette);
// Nine arguments: source bitmap, prepared picture, row buffer, row index, 1, flags,
// callbackValue1, callbackValue2, prepared palette. 1 means the buffer holds the row.
using SaveRowCallback = int32_t(FLIC_CALL*)(BitmapRecord* source, BitmapRecord* preparedPicture,
                                            uint8_t* row, int32_t rowIndex, int32_t rowCount,
                                            uint32_t flags, uint32_t callbackValue1,
                                            uint32_t callbackValue2, uint8_t* preparedPalette);

constexpr uint32_t SAVE_FLAG_APPEND = 0x04;
constexpr uint32_t SAVE_FLAG_ROWS_FETCHED = 0x1000;
constexpr uint32_t SAVE_FLAGS_MODE_MASK = 0xC00;
constexpr uint32_t SAVE_FLAGS_REPLACE = 0x400;
constexpr uint32_t SAVE_FLAGS_INSERT = 0x800;
constexpr uint32_t ROW_ORDER_BOTTOM_UP = 2;

// Byte-packed: the last four fields are not 4-byte aligned.
struct FLIC_PACKED SaveRequest {
    const char* fileName;     // 0
    BitmapRecord* bitmap;     // 4: the page to save (the source bitmap)
    int32_t bitsPerPixel;     // 8: must be 8
    int32_t format;           // 12: must be 134
    uint32_t flags;           // 16
    uint32_t callbackValue1;  // 20
    uint32_t callbackValue2;  // 24
    uint8_t host28[28];
    uint32_t saveFlags;  // 56
    uint8_t host60[4];
    int32_t pageNumber;  // 64
    uint8_t host68[1355];
    SavePrepareCallback prepareCallback;  // 1423
    SaveCleanupCallback cleanupCallback;  // 1427
    SaveRowCallback rowCallback;          // 1431
    uint8_t host1435[8];
    BitmapRecord* stampSource;  // 1443: null for no stamp
};

struct FLIC_PACKED StampRequest {
    const char* fileName;  // 0
    BitmapRecord* bitmap;  // 4: receives a copy of the stamp
};

struct FLIC_PACKED DeletePageRequest {
    const char* fileName;  // 0
    int32_t pageNumber;    // 4: 1-based
};

// Widths that never change with the pointer size.
static_assert(sizeof(BitmapRecord) == 156);
static_assert(offsetof(BitmapRecord, width) == 8);
static_assert(offsetof(BitmapRecord, height) == 12);
static_assert(offsetof(BitmapRecord, palette) == 40);
static_assert(offsetof(BitmapRecord, rowOrder) == 44);
static_assert(offsetof(BitmapRecord, rowsReady) == 48);
static_assert(offsetof(BitmapRecord, delay) == 84);
static_assert(sizeof(FlicDecodeState) == 926);
static_assert(offsetof(FlicDecodeState, palette) == 156);
static_assert(offsetof(FlicDecodeState, framesApplied) == 924);
static_assert(sizeof(FileInfoRecord) == 100);
static_assert(offsetof(FileInfoRecord, width) == 20);
static_assert(offsetof(FileInfoRecord, height) == 24);
static_assert(offsetof(FileInfoRecord, bitsPerPixel) == 28);
static_assert(offsetof(FileInfoRecord, imageSize) == 36);
static_assert(offsetof(FileInfoRecord, compression) == 40);
static_assert(offsetof(FileInfoRecord, field60) == 60);
static_assert(offsetof(FileInfoRecord, field64) == 64);
static_assert(offsetof(FileInfoRecord, pageNumber) == 68);
static_assert(offsetof(FileInfoRecord, totalPages) == 72);
static_assert(offsetof(FileInfoRecord, field76) == 76);
static_assert(offsetof(FileInfoRecord, field80) == 80);
static_assert(offsetof(FileInfoRecord, flags) == 84);
static_assert(offsetof(FileInfoRecord, field88) == 88);
static_assert(offsetof(FileInfoRecord, width2) == 92);
static_assert(offsetof(FileInfoRecord, height2) == 96);

#if UINTPTR_MAX == 0xFFFFFFFFu
// The exact layouts of the contract, with 4-byte pointers.
static_assert(offsetof(DecodeStateHolder, decodeState) == 1144);
static_assert(offsetof(InfoRequest, fileHandle) == 4);
static_assert(offsetof(InfoRequest, fileInfo) == 8);
static_assert(offsetof(InfoRequest, pageNumber) == 32);
static_assert(offsetof(InfoRequest, holder) == 40);
static_assert(offsetof(LoadRequest, fileName) == 0);
static_assert(offsetof(LoadRequest, bitmap) == 4);
static_assert(offsetof(LoadRequest, rowCallback) == 8);
static_assert(offsetof(LoadRequest, callbackUserData) == 12);
static_assert(offsetof(LoadRequest, pageNumber) == 36);
static_assert(offsetof(LoadRequest, callbackContext) == 88);
static_assert(offsetof(LoadRequest, holder) == 92);
static_assert(offsetof(SaveRequest, bitmap) == 4);
static_assert(offsetof(SaveRequest, bitsPerPixel) == 8);
static_assert(offsetof(SaveRequest, format) == 12);
static_assert(offsetof(SaveRequest, flags) == 16);
static_assert(offsetof(SaveRequest, callbackValue1) == 20);
static_assert(offsetof(SaveRequest, callbackValue2) == 24);
static_assert(offsetof(SaveRequest, saveFlags) == 56);
static_assert(offsetof(SaveRequest, pageNumber) == 64);
static_assert(offsetof(SaveRequest, prepareCallback) == 1423);
static_assert(offsetof(SaveRequest, cleanupCallback) == 1427);
static_assert(offsetof(SaveRequest, rowCallback) == 1431);
static_assert(offsetof(SaveRequest, stampSource) == 1443);
static_assert(sizeof(SaveRequest) == 1447);
static_assert(offsetof(StampRequest, bitmap) == 4);
static_assert(offsetof(DeletePageRequest, pageNumber) == 4);
#endif
