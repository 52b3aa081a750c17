// Fetching the rows of the page being saved from the host, in the order the host hands them out.
#pragma once

#include <cstdint>
#include <cstring>

#include "container/file_io.h"
#include "host/records.h"
#include "host/result.h"

// Widths as byte counts; a record that claims a negative width has no bytes.
inline uint32_t RowBytes(const BitmapRecord& bitmap) {
    return bitmap.width > 0 ? static_cast<uint32_t>(bitmap.width) : 0;
}

// A row buffer must hold whatever the host writes into it (a row of the prepared picture) and
// whatever the writer reads from it (a row of the source bitmap); a zero-byte block is never
// asked for.
inline uint32_t RowBufferBytes(const BitmapRecord& source, const BitmapRecord& prepared) {
    const uint32_t a = RowBytes(source);
    const uint32_t b = RowBytes(prepared);
    const uint32_t larger = a > b ? a : b;
    return larger > 0 ? larger : 1;
}

// The host fills `row` with row `index` of the prepared picture; 1 means it did.
inline Result FetchHostRow(SaveRequest* request, uint8_t* preparedPalette,
                           BitmapRecord* preparedPicture, uint8_t* row, int32_t index) {
    return request->rowCallback(request->bitmap, preparedPicture, row, index, 1, request->flags,
                                request->callbackValue1, request->callbackValue2, preparedPalette);
}

// Where a writer leaves a copy of every row it fetches, in file order: the ith row visited is
// row i of the picture the frame shows, the way the decoder applies lines. Without pixels the
// rows go nowhere.
struct KeptRows {
    uint8_t* pixels = nullptr;
    uint32_t width = 0;

    void Keep(int32_t i, const uint8_t* row) const {
        if (pixels != nullptr) std::memcpy(pixels + static_cast<size_t>(i) * width, row, width);
    }
};
