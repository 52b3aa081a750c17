// DELTA_FLI: byte-oriented line delta over consecutive rows from a first line on.
#include <cstdint>

#include "decode/chunk_decoders.h"

namespace {

Result DecodeLine(Payload& payload, RowBuffer& row) {
    uint8_t packets = 0;
    Result r = payload.U8(&packets);
    if (r != RESULT_SUCCESS) return r;
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        const uint8_t* head = nullptr;  // column skip, signed count
        r = payload.Bytes(2, &head);
        if (r != RESULT_SUCCESS) return r;
        column += head[0];
        const uint32_t count = CountMagnitude(head[1]);
        const uint8_t* data = nullptr;
        if (CountIsNegative(head[1])) {
            r = payload.Bytes(1, &data);
            if (r != RESULT_SUCCESS) return r;
            row.Fill(column, count, data[0]);
        } else {
            r = payload.Bytes(count, &data);
            if (r != RESULT_SUCCESS) return r;
            row.Copy(column, data, count);
        }
        column += count;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, Payload& payload,
                      ChunkDamage* damage, uint8_t* kept) {
    const uint32_t height = header.height;
    RowBuffer row(header.width, kept);
    if (!row.ok()) return RESULT_NO_MEMORY;
    const uint8_t* head = nullptr;  // first line, line count
    Result r = payload.Bytes(4, &head);
    if (r != RESULT_SUCCESS) return r;
    const uint16_t lineCount = LoadU16(head + 2);
    // 32 bits, so that a first line plus a line count beyond the height never wraps back into
    // the picture; lines outside it are read and dropped.
    uint32_t current = LoadU16(head);
    // A line is read from the canvas only when it is decoded; lines outside the picture work on
    // whatever the buffer holds and are dropped.
    for (uint32_t line = 0; line < lineCount; ++line) {
        if (current < height) {
            r = row.Load(target, current);
            if (r != RESULT_SUCCESS) return r;
        }
        r = DecodeLine(payload, row);
        if (r != RESULT_SUCCESS) return r;
        if (current < height) {
            if (row.TakeOverrun()) NoteRowPastWidth(damage, current);
            r = row.Save(target, current);
            if (r != RESULT_SUCCESS) return r;
        } else {
            row.TakeOverrun();
            NoteLinePastPicture(damage, current);
        }
        ++current;
    }
    return RESULT_SUCCESS;
}
