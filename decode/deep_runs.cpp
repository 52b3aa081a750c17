// BYTE_RUN and DTA_BRUN in deep-colour files: run-length coded rows covering the whole picture.
// A row ends by its width, not by the packet-count byte in front of it; a run or a copy that
// overshoots the row stores what fits and ends the row.
#include <cstdint>

#include "decode/deep_chunk_decoders.h"

namespace {

// Runs of bytes over the row's bytes. A count of 0 copies nothing.
Result DecodeByteRow(Payload& payload, DeepRow& row, uint32_t rowBytes) {
    uint32_t at = 0;
    while (at < rowBytes) {
        uint8_t count = 0;
        Result r = payload.U8(&count);
        if (r != RESULT_SUCCESS) return r;
        const uint32_t n = CountMagnitude(count);
        if (count != 0 && !CountIsNegative(count)) {
            uint8_t value = 0;
            r = payload.U8(&value);
            if (r != RESULT_SUCCESS) return r;
            row.FillBytes(at, n, value);
        } else {
            const uint8_t* data = nullptr;
            r = payload.Bytes(n, &data);
            if (r != RESULT_SUCCESS) return r;
            row.CopyBytes(at, data, n);
        }
        at += n;
    }
    return RESULT_SUCCESS;
}

// Runs of pixels. A count of 0 copies nothing.
Result DecodePixelRow(Payload& payload, DeepRow& row, uint32_t width, uint32_t pixelBytes) {
    uint32_t x = 0;
    while (x < width) {
        uint8_t count = 0;
        Result r = payload.U8(&count);
        if (r != RESULT_SUCCESS) return r;
        const uint32_t n = CountMagnitude(count);
        r = DeepPixelPacket(payload, row, x, n, count != 0 && !CountIsNegative(count), pixelBytes);
        if (r != RESULT_SUCCESS) return r;
        x += n;
    }
    return RESULT_SUCCESS;
}

template <typename DecodeRow>
Result DecodeRows(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage, DecodeRow decodeRow) {
    for (uint32_t y = 0; y < canvas->height(); ++y) {
        uint8_t packetCount = 0;  // read and not used
        Result r = payload.U8(&packetCount);
        if (r != RESULT_SUCCESS) return r;
        DeepRow row(canvas->Row(y), canvas->rowBytes(), canvas->pixelBytes());
        r = decodeRow(row);
        if (r != RESULT_SUCCESS) return r;
        if (row.overran()) NoteRowPastWidth(damage, y);
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeDeepByteRun(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage) {
    const uint32_t rowBytes = canvas->rowBytes();
    return DecodeRows(canvas, payload, damage,
                      [&](DeepRow& row) { return DecodeByteRow(payload, row, rowBytes); });
}

Result DecodeDeepPixelRun(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage) {
    const uint32_t width = canvas->width();
    const uint32_t pixelBytes = canvas->pixelBytes();
    return DecodeRows(canvas, payload, damage, [&](DeepRow& row) {
        return DecodePixelRow(payload, row, width, pixelBytes);
    });
}
