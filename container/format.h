// The numbers of the FLIC format, in one place: file and record types, chunk types, header and
// palette sizes, the page limits, the six-level colour cube of postage stamps and the stamp's
// bounds. The record layouts built on them are in container/layouts.h.
#pragma once

#include <cstdint>

constexpr uint16_t FLIC_TYPE_FLI = 0xAF11;
constexpr uint16_t FLIC_TYPE_FLC = 0xAF12;
// An extended FLC of 15, 16 or 24 bits a pixel, with the DTA chunks below; speed in milliseconds.
constexpr uint16_t FLIC_TYPE_DTA = 0xAF44;
constexpr uint16_t FRAME_TYPE = 0xF1FA;
constexpr uint16_t PREFIX_TYPE = 0xF100;
// Sound between the frames, as X-COM's animations carry it: a record whose `size` counts only
// its samples (8-bit unsigned, one channel, 22050 a second), which follow its 6-byte size and
// type and 10 bytes more. The module's frame walk takes it as a record like any other.
constexpr uint16_t SOUND_TYPE = 0xAAAA;
constexpr uint32_t kSoundHeaderSize = 16;
constexpr uint32_t kSoundSampleRate = 22050;

constexpr uint16_t CHUNK_COLOR_256 = 4;
constexpr uint16_t CHUNK_DELTA_FLC = 7;
constexpr uint16_t CHUNK_COLOR_64 = 11;
constexpr uint16_t CHUNK_DELTA_FLI = 12;
constexpr uint16_t CHUNK_BLACK = 13;
constexpr uint16_t CHUNK_BYTE_RUN = 15;
constexpr uint16_t CHUNK_FLI_COPY = 16;
constexpr uint16_t CHUNK_PSTAMP = 18;
// Chunks of deep-colour files whose counts are in pixels rather than bytes: a run-length picture,
// an uncompressed picture and a line delta.
constexpr uint16_t CHUNK_DTA_BRUN = 25;
constexpr uint16_t CHUNK_DTA_COPY = 26;
constexpr uint16_t CHUNK_DTA_LC = 27;
constexpr uint16_t STAMP_XLAT256 = 18;  // sub-chunk type inside a PSTAMP chunk

// The most pages a file may declare. It keeps every walk of the records and the decoding state's
// frame index (an offset and a flag a record, 4001 records at most: 20 KB) small whatever a
// header claims, and hosts and other readers of the format take it as the format's limit; files
// with more pages would not be read elsewhere.
constexpr uint16_t kMaxFrames = 4000;
// A header stores each side of the picture in 16 bits; FLI files hold at most 320 x 200.
constexpr uint32_t kMaxPictureSide = 65535;
constexpr uint16_t kFliMaxWidth = 320;
constexpr uint16_t kFliMaxHeight = 200;

// A header's speed counts milliseconds in FLC files and seventieths of a second in FLI files.
constexpr uint32_t kFlcTicksPerSecond = 1000;
constexpr uint32_t kFliTicksPerSecond = 70;

constexpr uint32_t kFlicHeaderSize = 128;
constexpr uint32_t kFrameHeaderSize = 16;
constexpr uint32_t kChunkHeaderSize = 6;

// A page's colours: 256 of red, green, blue.
constexpr uint32_t kPaletteColours = 256;
constexpr uint32_t kColourBytes = 3;
constexpr uint32_t kPaletteBytes = kPaletteColours * kColourBytes;
// A COLOR_256 chunk carrying all 256 colours: header, packet count, skip, count, colours.
constexpr uint32_t kFullPaletteChunkSize = kChunkHeaderSize + 2 + 2 + kPaletteBytes;
// Frame header + full palette chunk + FLI_COPY chunk header: what a full frame adds to w x h.
constexpr uint32_t kFullFrameOverhead = kFrameHeaderSize + kFullPaletteChunkSize + kChunkHeaderSize;
// Frame header + full palette chunk: what an appended frame adds to its picture chunk.
constexpr uint32_t kAppendedFrameOverhead = kFrameHeaderSize + kFullPaletteChunkSize;
static_assert(kPaletteBytes == 768 && kFullPaletteChunkSize == 778);
static_assert(kFullFrameOverhead == 800 && kAppendedFrameOverhead == 794);

// The six-level colour cube of postage stamps: entry 36 x r + 6 x g + b has red level r, green
// level g and blue level b (blue varies fastest); level k is k x 256 / 6.
constexpr int32_t kSixCubeLevels = 6;
constexpr int32_t kSixCubeColours = kSixCubeLevels * kSixCubeLevels * kSixCubeLevels;
constexpr uint8_t SixCubeLevel(int32_t k) {
    return static_cast<uint8_t>(k * 256 / kSixCubeLevels);
}

// Postage stamps: a new one fits 100 x 63; its PSTAMP chunk puts 18 bytes (chunk header, stamp
// header, sub-chunk header) in front of its pixels; an XLAT256 sub-chunk holds a translation table
// of one cube index for each colour of the page.
constexpr int32_t kStampMaxWidth = 100;
constexpr int32_t kStampMaxHeight = 63;
constexpr uint32_t kStampHeaderSize = 6;
constexpr uint32_t kStampChunkOverhead = kChunkHeaderSize + kStampHeaderSize + kChunkHeaderSize;
constexpr uint32_t kStampTableSize = kPaletteColours;
constexpr uint16_t kStampXlate = 1;  // what a new stamp's `xlate` holds
