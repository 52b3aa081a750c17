// DELTA_FLC: word-oriented line delta. Each line is introduced by op words whose two top bits
// say what they are; packets then skip columns and store words, a run or a literal series.
#include <cstdint>

#include "decode/chunk_decoders.h"

namespace {

constexpr uint16_t kOpKindMask = 0xC000;
constexpr uint16_t kOpLineSkip = 0xC000;
constexpr uint16_t kOpLastByte = 0x8000;
constexpr uint16_t kOpPacketCount = 0x0000;
constexpr uint16_t kOpInvalid = 0x4000;
constexpr uint16_t kLastByteMask = 0x00FF;

// The current row is 32 bits wide and saturates, so that no run of skips can wrap it back into
// the picture.
uint32_t MoveDown(uint32_t row, uint32_t by) {
    return row > UINT32_MAX - by ? UINT32_MAX : row + by;
}

// A line-skip word moves down by its negation: 0xFFFF is one row, 0xC000 is 16384.
uint32_t LineSkipRows(uint16_t word) {
    return 0x10000u - word;
}

// Applies `packets` packets to the buffer, column 0 first. A word is stored byte for byte in
// file order: its first byte in the left column.
Result DecodeLinePackets(Payload& payload, RowBuffer& row, uint32_t packets) {
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        const uint8_t* head = nullptr;  // column skip, signed count
        Result r = payload.Bytes(2, &head);
        if (r != RESULT_SUCCESS) return r;
        column += head[0];
        const uint32_t words = CountMagnitude(head[1]);
        const uint8_t* data = nullptr;
        if (CountIsNegative(head[1])) {
            r = payload.Bytes(2, &data);
            if (r != RESULT_SUCCESS) return r;
            for (uint32_t k = 0; k < words; ++k, column += 2) {
                row.Store(column, data[0]);
                row.Store(column + 1, data[1]);
            }
            continue;
        }
        r = payload.Bytes(2 * words, &data);
        if (r != RESULT_SUCCESS) return r;
        row.Copy(column, data, 2 * words);
        column += 2 * words;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeDeltaFlc(const FlicHeader& header, BitmapRecord* target, Payload& payload,
                      ChunkDamage* damage, uint8_t* kept) {
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    RowBuffer row(width, kept);
    if (!row.ok()) return RESULT_NO_MEMORY;
    Result r = RESULT_SUCCESS;
    // Only rows that a line changes are read from the canvas, each when its line begins; lines
    // outside the picture work on whatever the buffer holds and are dropped.
    uint32_t loaded = UINT32_MAX;
    auto loadCurrent = [&](uint32_t current) -> Result {
        if (current >= height || current == loaded) return RESULT_SUCCESS;
        loaded = current;
        return row.Load(target, current);
    };
    uint16_t lineCount = 0;
    r = payload.U16(&lineCount);
    if (r != RESULT_SUCCESS) return r;
    if (lineCount == 0) return RESULT_SUCCESS;

    uint32_t current = 0;
    uint32_t linesDone = 0;
    for (;;) {
        uint16_t word = 0;
        r = payload.U16(&word);
        if (r != RESULT_SUCCESS) return r;
        uint32_t packets = 0;
        bool isLine = true;
        switch (word & kOpKindMask) {
            case kOpLineSkip:
                current = MoveDown(current, LineSkipRows(word));
                isLine = false;
                break;
            case kOpLastByte: {
                r = loadCurrent(current);
                if (r != RESULT_SUCCESS) return r;
                if (width > 0) row.Store(width - 1, static_cast<uint8_t>(word & kLastByteMask));
                // The word after a last-byte word is the packet count, whatever its top bits.
                uint16_t count = 0;
                r = payload.U16(&count);
                if (r != RESULT_SUCCESS) return r;
                packets = count;
                break;
            }
            case kOpPacketCount:
                packets = word;
                break;
            case kOpInvalid:
                return RESULT_BAD_FORMAT;
        }
        if (isLine) {
            // An empty line (0x0000) keeps its pixels; a line outside the picture is read and
            // dropped.
            if (word != 0) {
                r = loadCurrent(current);
                if (r != RESULT_SUCCESS) return r;
                r = DecodeLinePackets(payload, row, packets);
                if (r != RESULT_SUCCESS) return r;
                if (current < height) {
                    if (row.TakeOverrun()) NoteRowPastWidth(damage, current);
                    r = row.Save(target, current);
                    if (r != RESULT_SUCCESS) return r;
                } else {
                    row.TakeOverrun();
                    NoteLinePastPicture(damage, current);
                }
            }
            current = MoveDown(current, 1);
            ++linesDone;
        }
        if (linesDone == lineCount) return RESULT_SUCCESS;
    }
}
