// BLACK: every row of the picture becomes colour index 0; nothing is read.
#include <cstdint>

#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"

Result DecodeBlack(const FlicHeader& header, BitmapRecord* target, uint8_t* kept) {
    RowBuffer row(header.width, kept);
    if (!row.ok()) return RESULT_NO_MEMORY;
    row.Clear();
    for (uint32_t y = 0; y < header.height; ++y) {
        const Result r = row.Save(target, y);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}
