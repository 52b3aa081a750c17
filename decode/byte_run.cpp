// BYTE_RUN: run-length coded rows covering the whole picture. A row ends by width, not by the
// packet count byte in front of it, and here a positive count is a run.
#include <cstdint>

#include "decode/chunk_decoders.h"

namespace {

Result DecodeRow(Payload& payload, RowBuffer& row) {
    uint8_t packetCount = 0;  // read and not used
    Result r = payload.U8(&packetCount);
    if (r != RESULT_SUCCESS) return r;
    uint32_t column = 0;
    // A run or literal that overshoots the width stores only what fits and ends the row.
    while (column < row.width()) {
        const uint8_t* packet = nullptr;
        // Every packet has its count and at least one data byte (a count of 0 still carries
        // its data byte, which is consumed and stored nowhere).
        r = payload.Bytes(2, &packet);
        if (r != RESULT_SUCCESS) return r;
        const uint32_t n = CountMagnitude(packet[0]);
        if (!CountIsNegative(packet[0])) {
            row.Fill(column, n, packet[1]);
        } else {
            const uint8_t* rest = nullptr;
            r = payload.Bytes(n - 1, &rest);
            if (r != RESULT_SUCCESS) return r;
            row.Copy(column, packet + 1, n);
        }
        column += n;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, Payload& payload,
                     ChunkDamage* damage, uint8_t* kept) {
    // Every row is written whole before it is saved (a row ends by width), so the buffer is not
    // cleared first.
    RowBuffer row(width, kept);
    if (!row.ok()) return RESULT_NO_MEMORY;
    for (int32_t y = 0; y < rows; ++y) {
        Result r = DecodeRow(payload, row);
        if (r != RESULT_SUCCESS) return r;
        if (row.TakeOverrun()) NoteRowPastWidth(damage, static_cast<uint32_t>(y));
        r = row.Save(target, static_cast<uint32_t>(y));
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
