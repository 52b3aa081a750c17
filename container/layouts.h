// Records of the FLIC container: file, frame, chunk and stamp headers, and the header patch;
// the numbers they carry are in container/format.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/format.h"
#include "host/records.h"

struct FLIC_PACKED FlicHeader {
    uint32_t size;  // length of the file
    uint16_t type;
    uint16_t frames;  // pages; a closing frame after them is not counted
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t flags;
    uint32_t speed;  // ms in FLC, 1/70 s in FLI
    uint8_t reserved20[60];
    uint32_t oframe1;  // 0 means 128
    uint32_t oframe2;
    uint8_t reserved88[40];
};

struct FLIC_PACKED FrameHeader {
    uint32_t size;  // whole record, this header included
    uint16_t type;
    uint16_t chunks;
    uint8_t reserved[8];
};

struct FLIC_PACKED ChunkHeader {
    uint32_t size;  // whole chunk, this header included
    uint16_t type;
};

// Follows the chunk header of a PSTAMP chunk; the sub-chunk header follows it.
struct FLIC_PACKED StampHeader {
    uint16_t height;
    uint16_t width;
    uint16_t xlate;
};

// The values a patched header is to hold, back to back.
struct FLIC_PACKED HeaderPatch {
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint32_t speed;
    uint32_t oframe1;
    uint32_t oframe2;
};

static_assert(sizeof(FlicHeader) == kFlicHeaderSize);
static_assert(offsetof(FlicHeader, type) == 4);
static_assert(offsetof(FlicHeader, frames) == 6);
static_assert(offsetof(FlicHeader, width) == 8);
static_assert(offsetof(FlicHeader, height) == 10);
static_assert(offsetof(FlicHeader, depth) == 12);
static_assert(offsetof(FlicHeader, flags) == 14);
static_assert(offsetof(FlicHeader, speed) == 16);
static_assert(offsetof(FlicHeader, oframe1) == 80);
static_assert(offsetof(FlicHeader, oframe2) == 84);
static_assert(sizeof(FrameHeader) == kFrameHeaderSize);
static_assert(offsetof(FrameHeader, type) == 4);
static_assert(offsetof(FrameHeader, chunks) == 6);
static_assert(sizeof(ChunkHeader) == kChunkHeaderSize);
static_assert(offsetof(ChunkHeader, type) == 4);
static_assert(sizeof(StampHeader) == kStampHeaderSize);
static_assert(offsetof(StampHeader, width) == 2);
static_assert(offsetof(StampHeader, xlate) == 4);
static_assert(sizeof(HeaderPatch) == 18);
static_assert(offsetof(HeaderPatch, speed) == 6);
static_assert(offsetof(HeaderPatch, oframe1) == 10);
static_assert(offsetof(HeaderPatch, oframe2) == 14);

// Offset of the first frame record: oframe1, or 128 when it is 0.
inline uint32_t FirstFrameOffset(const FlicHeader& header) {
    return header.oframe1 != 0 ? header.oframe1 : kFlicHeaderSize;
}
