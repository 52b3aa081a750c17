// One row of a DELTA_FLC chunk with its op words, and the line-skip words between changed rows.
#include <cstring>

#include "container/bytes.h"
#include "encode/line_pack.h"

namespace {

constexpr uint32_t kMostRowsASkipWordSkips = 16384;  // 0xC000: both top bits must stay set
constexpr uint16_t kLastByteOp = 0x8000;
constexpr uint16_t kMostPacketsALineHolds = 0x3FFF;  // a packet count keeps its top bits clear
constexpr uint32_t kMostWordsALiteralCopies = 127;
constexpr uint32_t kOpWordBytes = 2;

// The whole row as packets that copy up to 127 words each; a row of w bytes takes at most
// w + 2 x (w / 254 + 1) bytes.
uint16_t PackLiteralLine(const uint8_t* row, uint32_t width, uint8_t* out, uint32_t* lineBytes) {
    const uint32_t words = width / 2;
    uint32_t at = 0;
    uint16_t packets = 0;
    for (uint32_t word = 0; word < words; word += kMostWordsALiteralCopies) {
        const uint32_t n =
            words - word < kMostWordsALiteralCopies ? words - word : kMostWordsALiteralCopies;
        out[at++] = 0;
        out[at++] = static_cast<uint8_t>(n);
        std::memcpy(out + at, row + 2 * word, 2 * n);
        at += 2 * n;
        ++packets;
    }
    *lineBytes = at;
    return packets;
}

}  // namespace

uint32_t PackDeltaFlcRow(uint8_t* before, const uint8_t* after, uint32_t width, uint8_t* out,
                         DeltaFlcPacking packing, DeltaFlcLineScratch* scratch) {
    // Most rows of a page that follows another are unchanged; they need no packing.
    if (std::memcmp(before, after, width) == 0) return 0;
    // The last byte of an odd row belongs to no word; it travels in an op word of its own
    // (unless the compact packets write it), compared before the packer overwrites the
    // picture before.
    const bool lastByteChanged = width % 2 == 1 && before[width - 1] != after[width - 1];
    uint32_t at = lastByteChanged ? 2 * kOpWordBytes : kOpWordBytes;
    uint32_t lineBytes = 0;
    uint16_t linePackets = 0;
    const bool packed =
        (packing == DeltaFlcPacking::kCompact
             ? PackDeltaFlcLineCompact(before, after, width, scratch, out + at, &lineBytes,
                                       &linePackets)
             : PackDeltaFlcLine(before, after, width, out + at, &lineBytes, &linePackets)) != 0;
    if (!packed && !lastByteChanged) return 0;
    if (!packed) lineBytes = 0;
    bool lastByteWord = lastByteChanged;
    // Only rows of 32768 pixels or more can need more packets than a count can say.
    if (linePackets > kMostPacketsALineHolds) {
        linePackets = PackLiteralLine(after, width, out + at, &lineBytes);
    } else if (packed && lastByteChanged && packing == DeltaFlcPacking::kCompact &&
               scratch->WroteLastByte()) {
        // The packets write the last byte themselves: the line needs no op word for it.
        std::memmove(out + kOpWordBytes, out + at, lineBytes);
        at = kOpWordBytes;
        lastByteWord = false;
    }
    if (lastByteWord) {
        StoreU16(out, static_cast<uint16_t>(kLastByteOp | after[width - 1]));
        StoreU16(out + kOpWordBytes, linePackets);
    } else {
        StoreU16(out, linePackets);
    }
    return at + lineBytes;
}

uint32_t PackLineSkips(uint32_t rows, uint8_t* out) {
    uint32_t at = 0;
    // A line-skip word moves down by its negation; a long stretch takes several.
    while (rows > 0) {
        const uint32_t n = rows < kMostRowsASkipWordSkips ? rows : kMostRowsASkipWordSkips;
        StoreU16(out + at, static_cast<uint16_t>(0x10000u - n));
        at += kOpWordBytes;
        rows -= n;
    }
    return at;
}
