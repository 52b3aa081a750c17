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

// The rows of the page being saved, as the writers of one save ask for them: row i of the
// visiting order (RowOrderOf the source). A save whose page is encoded more than once (a delta
// and the picture it falls back to, a page frame and the closing frame) holds the rows, so that
// the host is asked for each row once: the first writer fetches it, the later ones copy it.
class HostRows {
  public:
    HostRows(SaveRequest* request, uint8_t* preparedPalette, BitmapRecord* preparedPicture)
        : request_(request),
          palette_(preparedPalette),
          prepared_(preparedPicture),
          order_(RowOrderOf(*request->bitmap)) {}
    ~HostRows();
    HostRows(const HostRows&) = delete;
    HostRows& operator=(const HostRows&) = delete;

    // The rows fetched from now on are held in `rows` (its pixels hold every row of the page,
    // one after another as they are visited), which belongs to the caller.
    void HoldIn(const KeptRows& rows) { held_ = rows; }
    // The same in a block of its own from the kernel: the prepared picture's width x height
    // bytes. RESULT_NO_MEMORY when there is none.
    Result Hold();

    // Row i into `row` (RowBufferBytes of the source and prepared picture): from the host the
    // first time, from the held rows after.
    Result Row(int32_t i, uint8_t* row);

    SaveRequest* request() const { return request_; }
    uint8_t* palette() const { return palette_; }
    BitmapRecord* prepared() const { return prepared_; }
    const RowOrder& order() const { return order_; }

  private:
    SaveRequest* request_;
    uint8_t* palette_;
    BitmapRecord* prepared_;
    RowOrder order_;
    KeptRows held_;
    uint8_t* own_ = nullptr;
    int32_t fetched_ = 0;  // rows 0 to fetched_ - 1 are held
};
