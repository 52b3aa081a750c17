// FLI_COPY: the picture uncompressed, row 0 first, nothing between rows.
#include <cstdint>

#include "container/file_io.h"
#include "decode/chunk_decoders.h"

// The payload already holds every row as the canvas wants it: each goes to the row service
// straight from the payload's memory, without a copy into a row buffer first.
Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, Payload& payload) {
    uint8_t empty = 0;  // the row of a picture 0 pixels wide
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = nullptr;
        const Result r = payload.Bytes(width, &row);
        if (r != RESULT_SUCCESS) return r;
        const Result put =
            PutBitmapRow(target, width == 0 ? &empty : row, y, static_cast<int32_t>(width));
        if (put != RESULT_SUCCESS) return put;
    }
    return RESULT_SUCCESS;
}
