// Small file steps shared by the readers and writers: positioning, whole-record reads and writes,
// the file header and chunk headers; and whole-row transfers of the kernel's bitmaps.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "host/result.h"

// The kernel seeks with a signed 32-bit offset, so no frame may end beyond this.
constexpr uint64_t kMaxFileOffset = 0x7FFFFFFF;

// RESULT_SEEK_FAILED when the kernel reports -1 or the offset is beyond its reach.
Result SeekTo(int32_t file, uint32_t offset);
Result CurrentPosition(int32_t file, uint32_t* position);
// Leaves the file positioned at its end.
Result FileLength(int32_t file, uint32_t* length);
// RESULT_READ_FAILED / RESULT_WRITE_FAILED on a short transfer.
Result ReadRecord(int32_t file, void* record, uint32_t size);
Result WriteRecord(int32_t file, const void* record, uint32_t size);
// Seeks to 0 and reads the 128-byte file header.
Result ReadFileHeader(int32_t file, FlicHeader* header);
Result WriteChunkHeader(uint32_t size, uint16_t type, int32_t file);
// One row of `width` pixels out of or into a kernel bitmap. The row services answer with the bytes
// they moved: anything but the width is RESULT_READ_FAILED / RESULT_WRITE_FAILED, as a short file
// transfer is (a count of 0 is no result code, and a count of 1 would read as success).
Result GetBitmapRow(BitmapRecord* bitmap, void* row, int32_t y, int32_t width);
Result PutBitmapRow(BitmapRecord* bitmap, const void* row, int32_t y, int32_t width);

// Rows are visited top down, or bottom up when the source bitmap stores its last row first.
struct RowOrder {
    int32_t first;
    int32_t step;
    int32_t count;

    int32_t Row(int32_t i) const { return first + step * i; }
};

inline RowOrder RowOrderOf(const BitmapRecord& source) {
    const int32_t count = source.height > 0 ? source.height : 0;
    if (source.rowOrder == ROW_ORDER_BOTTOM_UP) return RowOrder{count - 1, -1, count};
    return RowOrder{0, 1, count};
}
