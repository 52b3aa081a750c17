// DELTA_FLI: byte-oriented line delta over consecutive rows from a first line on.
#include <cstdint>

#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"

namespace {

Result DecodeLine(int32_t file, RowBuffer& row) {
    uint8_t packets = 0;
    Result r = ReadPayload(file, &packets, 1);
    if (r != RESULT_SUCCESS) return r;
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        uint8_t head[2];  // column skip, signed count
        r = ReadPayload(file, head, sizeof(head));
        if (r != RESULT_SUCCESS) return r;
        column += head[0];
        const uint32_t count = CountMagnitude(head[1]);
        uint8_t value = 0;
        if (CountIsNegative(head[1])) {
            r = ReadPayload(file, &value, 1);
            if (r != RESULT_SUCCESS) return r;
            row.Fill(column, count, value);
            column += count;
            continue;
        }
        for (uint32_t k = 0; k < count; ++k) {
            r = ReadPayload(file, &value, 1);
            if (r != RESULT_SUCCESS) return r;
            row.Store(column++, value);
        }
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, int32_t file) {
    const uint32_t height = header.height;
    RowBuffer row(header.width);
    if (!row.ok()) return RESULT_NO_MEMORY;
    uint8_t head[4];  // first line, line count
    Result r = ReadPayload(file, head, sizeof(head));
    if (r != RESULT_SUCCESS) return r;
    const uint16_t lineCount = LoadU16(head + 2);
    // 32 bits, so that a first line plus a line count beyond the height never wraps back into
    // the picture; lines outside it are read and dropped.
    uint32_t current = LoadU16(head);
    if (current < height) {
        r = row.Load(target, current);
        if (r != RESULT_SUCCESS) return r;
    }
    for (uint32_t line = 0; line < lineCount; ++line) {
        r = DecodeLine(file, row);
        if (r != RESULT_SUCCESS) return r;
        if (current < height) {
            r = row.Save(target, current);
            if (r != RESULT_SUCCESS) return r;
        }
        ++current;
        if (current < height) {
            r = row.Load(target, current);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    return RESULT_SUCCESS;
}
