// FLI_COPY: the picture uncompressed, row 0 first, nothing between rows.
#include <cstdint>

#include "decode/chunk_decoders.h"

Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, Payload& payload) {
    RowBuffer row(width);
    if (!row.ok()) return RESULT_NO_MEMORY;
    row.Clear();
    for (int32_t y = 0; y < rows; ++y) {
        Result r = payload.Copy(row.data(), width);
        if (r != RESULT_SUCCESS) return r;
        r = row.Save(target, static_cast<uint32_t>(y));
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
