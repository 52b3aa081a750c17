// COLOR_256 palette packets, and the RGB table of a prepared palette.
#include <cstring>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/layouts.h"
#include "encode/frame_write.h"

namespace {

constexpr uint16_t kOnePacket = 1;
constexpr uint8_t kAllColours = 0;  // a colour count of 0 means all 256

}  // namespace

// Writes the skip byte, the count byte and then the colours. The palette pointer must already be
// at the first colour to store, because skip is only written to the file and never moves the
// pointer.
Result WritePalettePacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file) {
    Result r = WriteRecord(file, &skip, 1);
    if (r != RESULT_SUCCESS) return r;
    r = WriteRecord(file, &count, 1);
    if (r != RESULT_SUCCESS) return r;
    // Without the special case a count of 0 would write no colours at all; a count of 10 writes 30
    // bytes.
    const uint32_t bytes = count == kAllColours ? kPaletteBytes : kColourBytes * count;
    return WriteRecord(file, palette, bytes);
}

Result WriteFullPaletteChunk(const uint8_t* palette, int32_t file) {
    Result r = WriteChunkHeader(kFullPaletteChunkSize, CHUNK_COLOR_256, file);
    if (r != RESULT_SUCCESS) return r;
    uint8_t packets[2];
    StoreU16(packets, kOnePacket);
    r = WriteRecord(file, packets, sizeof(packets));
    if (r != RESULT_SUCCESS) return r;
    return WritePalettePacket(palette, 0, kAllColours, file);
}

// Entries are stored blue first, so the first three bytes are reversed and the rest of each entry
// is dropped.
void PreparedPaletteToRgb(const uint8_t* preparedPalette, uint8_t* rgb) {
    const uint8_t* entry = preparedPalette + kPreparedPaletteEntriesOffset;
    for (uint32_t i = 0; i < kPaletteColours; ++i, entry += kPreparedPaletteEntryBytes) {
        rgb[kColourBytes * i] = entry[2];
        rgb[kColourBytes * i + 1] = entry[1];
        rgb[kColourBytes * i + 2] = entry[0];
    }
}

// Returns the bytes used in out, which needs room for at most 4 + kPaletteBytes: each further
// packet costs two bytes but leaves at least one unchanged colour out. When whole is set, before
// is not read.
uint32_t PackPaletteChanges(const uint8_t* before, const uint8_t* after, bool whole, uint8_t* out) {
    if (whole) {
        StoreU16(out, kOnePacket);
        out[2] = 0;
        out[3] = kAllColours;
        std::memcpy(out + 4, after, kPaletteBytes);
        return 4 + kPaletteBytes;
    }
    auto same = [&](uint32_t i) {
        return std::memcmp(before + kColourBytes * i, after + kColourBytes * i, kColourBytes) == 0;
    };
    // The first two bytes are kept for the packet count, known only after the scan.
    uint32_t at = 2;
    uint16_t packets = 0;
    uint32_t next = 0;  // the entry the index stands at after the packets so far
    uint32_t i = 0;
    while (true) {
        while (i < kPaletteColours && same(i)) ++i;
        if (i == kPaletteColours) break;
        uint32_t end = i + 1;
        while (end < kPaletteColours && !same(end)) ++end;
        const uint32_t count = end - i;
        // Skips count from the end of the previous packet, not from entry 0: if entries 5, 6 and
        // 10 changed, the packets are skip 5 count 2, then skip 3 count 1.
        out[at++] = static_cast<uint8_t>(i - next);
        // A packet of all 256 colours starts at entry 0, so a count of 256 is always the 0
        // that means it.
        out[at++] = static_cast<uint8_t>(count == kPaletteColours ? kAllColours : count);
        std::memcpy(out + at, after + kColourBytes * i, kColourBytes * count);
        at += kColourBytes * count;
        ++packets;
        next = end;
        i = end;
    }
    // Equal palettes give 0 rather than 2, and out stays untouched.
    if (packets == 0) return 0;
    StoreU16(out, packets);
    return at;
}
