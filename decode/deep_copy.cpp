// FLI_COPY and DTA_COPY in deep-colour files: the picture uncompressed, row 0 first.
#include <cstdint>
#include <cstring>

#include "decode/deep_chunk_decoders.h"

// Rows hold an even number of pixels: at an odd width one pixel follows each row and is not
// shown. The file may leave out the last row's.
Result DecodeDeepCopy(DeepCanvas* canvas, Payload& payload) {
    const uint32_t rowBytes = canvas->rowBytes();
    const uint32_t padding = canvas->width() % 2 != 0 ? canvas->pixelBytes() : 0;
    for (uint32_t y = 0; y < canvas->height(); ++y) {
        const uint8_t* row = nullptr;
        Result r = payload.Bytes(rowBytes, &row);
        if (r != RESULT_SUCCESS) return r;
        if (rowBytes != 0) std::memcpy(canvas->Row(y), row, rowBytes);
        const bool last = y + 1 == canvas->height();
        if (padding == 0 || (last && payload.left() < padding)) continue;
        r = payload.Bytes(padding, &row);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
