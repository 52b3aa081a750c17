// DELTA_FLC and DTA_LC in deep-colour files: a line delta whose packets count pixels.
#include <cstdint>

#include "decode/deep_chunk_decoders.h"

namespace {

// The sign bit of a line's word: set, the word skips lines by its negation.
constexpr uint16_t kLineSkipBit = 0x8000;

// The current row is 32 bits wide and saturates, so that no run of skips can wrap it back into
// the picture.
uint32_t MoveDown(uint32_t row, uint32_t by) {
    return row > UINT32_MAX - by ? UINT32_MAX : row + by;
}

Result DecodeLinePackets(Payload& payload, DeepRow& row, uint32_t packets, uint32_t pixelBytes) {
    uint64_t x = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        const uint8_t* head = nullptr;  // column skip in pixels, signed count
        Result r = payload.Bytes(2, &head);
        if (r != RESULT_SUCCESS) return r;
        x += head[0];
        const uint32_t n = CountMagnitude(head[1]);
        r = DeepPixelPacket(payload, row, x, n, CountIsNegative(head[1]), pixelBytes);
        if (r != RESULT_SUCCESS) return r;
        x += n;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeDeepDelta(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage) {
    uint16_t lineCount = 0;
    Result r = payload.U16(&lineCount);
    if (r != RESULT_SUCCESS) return r;
    uint32_t current = 0;
    uint32_t linesDone = 0;
    while (linesDone < lineCount) {
        uint16_t word = 0;
        r = payload.U16(&word);
        if (r != RESULT_SUCCESS) return r;
        if ((word & kLineSkipBit) != 0) {
            current = MoveDown(current, 0x10000u - word);
            continue;
        }
        // A line below the picture is read into a row of no bytes: everything is dropped.
        const bool inside = current < canvas->height();
        DeepRow row(inside ? canvas->Row(current) : nullptr, inside ? canvas->rowBytes() : 0,
                    canvas->pixelBytes());
        r = DecodeLinePackets(payload, row, word, canvas->pixelBytes());
        if (r != RESULT_SUCCESS) return r;
        if (!inside) {
            // An empty line (0x0000) changes nothing, inside the picture or not.
            if (word != 0) NoteLinePastPicture(damage, current);
        } else if (row.overran()) {
            NoteRowPastWidth(damage, current);
        }
        current = MoveDown(current, 1);
        ++linesDone;
    }
    return RESULT_SUCCESS;
}
