// BYTE_RUN: run-length coded rows covering the whole picture. A row ends by width, not by the
// packet count byte in front of it, and here a positive count is a run.
#include <cstdint>

#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"

namespace {

Result DecodeRow(int32_t file, RowBuffer& row) {
    uint8_t packetCount = 0;  // read and not used
    Result r = ReadPayload(file, &packetCount, 1);
    if (r != RESULT_SUCCESS) return r;
    uint32_t column = 0;
    // A run or literal that overshoots the width stores only what fits and ends the row.
    while (column < row.width()) {
        uint8_t count = 0;
        r = ReadPayload(file, &count, 1);
        if (r != RESULT_SUCCESS) return r;
        const uint32_t n = CountMagnitude(count);
        uint8_t value = 0;
        if (!CountIsNegative(count)) {
            // A count of 0 still carries its data byte, which is consumed and stored nowhere.
            r = ReadPayload(file, &value, 1);
            if (r != RESULT_SUCCESS) return r;
            row.Fill(column, n, value);
            column += n;
            continue;
        }
        for (uint32_t k = 0; k < n; ++k) {
            r = ReadPayload(file, &value, 1);
            if (r != RESULT_SUCCESS) return r;
            row.Store(column++, value);
        }
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file) {
    RowBuffer row(width);
    if (!row.ok()) return RESULT_NO_MEMORY;
    row.Clear();
    for (int32_t y = 0; y < rows; ++y) {
        Result r = DecodeRow(file, row);
        if (r != RESULT_SUCCESS) return r;
        r = row.Save(target, static_cast<uint32_t>(y));
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
