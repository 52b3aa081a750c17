// The image chunk decoders of deep-colour files. Each works on the chunk's payload in memory and
// writes the canvas's rows, under the rules of the 8-bit decoders: a decoder that needs bytes
// past its payload stops with RESULT_READ_FAILED, and what lies outside the picture is read and
// dropped, and counted in `damage` when one is given. Counts are in pixels (of two or three
// bytes) except in BYTE_RUN, whose runs are of bytes.
#pragma once

#include "decode/deep_canvas.h"
#include "decode/payload_read.h"
#include "host/result.h"

// BYTE_RUN: every row a packet-count byte (not used) and runs of bytes over the row's bytes,
// a positive count a run of one byte, a negative one that many bytes copied.
Result DecodeDeepByteRun(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage = nullptr);
// DTA_BRUN: the same with runs of pixels: a positive count repeats one pixel, a negative one
// copies that many pixels.
Result DecodeDeepPixelRun(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage = nullptr);
// FLI_COPY and DTA_COPY: the picture uncompressed, rows of an even number of pixels (a row of
// odd width is followed by one pixel that is not shown).
Result DecodeDeepCopy(DeepCanvas* canvas, Payload& payload);
// DELTA_FLC and DTA_LC: a line count, then for each line a word that skips lines when negative
// and otherwise counts the line's packets: a column skip, then a positive count of pixels
// copied or a negative count of one pixel repeated.
Result DecodeDeepDelta(DeepCanvas* canvas, Payload& payload, ChunkDamage* damage = nullptr);

// One packet of `count` pixels from column `x`: one pixel of the payload repeated (`repeat`),
// or that many pixels of the payload copied.
inline Result DeepPixelPacket(Payload& payload, DeepRow& row, uint64_t x, uint32_t count,
                              bool repeat, uint32_t pixelBytes) {
    const uint8_t* data = nullptr;
    const Result r = payload.Bytes(repeat ? pixelBytes : count * pixelBytes, &data);
    if (r != RESULT_SUCCESS) return r;
    if (repeat) {
        row.FillPixels(x, count, data);
    } else {
        row.CopyPixels(x, data, count);
    }
    return RESULT_SUCCESS;
}
