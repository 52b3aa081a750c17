// DELTA_FLC chunks: one line for each row that differs between two pictures, with line-skip
// words over the rows that do not.
#include "encode/delta_chunk.h"

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/owners.h"
#include "encode/frame_write.h"
#include "encode/host_rows.h"
#include "encode/line_pack.h"
#include "encode/payload_write.h"

namespace {

constexpr uint32_t kLineCountBytes = 2;
constexpr uint32_t kEmptyChunkSize = kChunkHeaderSize + kLineCountBytes;
constexpr uint32_t kPacketBufferRows = 10;   // packet buffer, in rows of the picture
constexpr uint32_t kLineSkipsMostBytes = 8;  // a height of 65535 rows takes four words

Result WriteWord(int32_t file, uint16_t value) {
    uint8_t bytes[2];
    StoreU16(bytes, value);
    return WriteRecord(file, bytes, sizeof(bytes));
}

Result WriteLineSkips(int32_t file, uint32_t rows, uint32_t* chunkSize) {
    uint8_t words[kLineSkipsMostBytes];
    const uint32_t bytes = PackLineSkips(rows, words);
    *chunkSize += bytes;
    return WritePayloadBytes(file, words, bytes);
}

// One row of the picture after against the same row of the picture before: an unchanged row
// only adds to the stretch the next line-skip word passes over; a changed one writes that
// stretch, then its line. `before` is overwritten by the packer. `packets` holds
// DeltaFlcRowBytesMost(width) bytes.
Result WriteRowChange(int32_t file, uint8_t* before, const uint8_t* after, uint32_t width,
                      uint8_t* packets, uint32_t* unchangedRows, uint16_t* lines, uint32_t* size) {
    const uint32_t lineBytes = PackDeltaFlcRow(before, after, width, packets);
    if (lineBytes == 0) {
        ++*unchangedRows;
        return RESULT_SUCCESS;
    }
    ++*lines;
    Result r = WriteLineSkips(file, *unchangedRows, size);
    if (r != RESULT_SUCCESS) return r;
    *unchangedRows = 0;
    r = WritePayloadBytes(file, packets, lineBytes);
    if (r != RESULT_SUCCESS) return r;
    *size += lineBytes;
    return RESULT_SUCCESS;
}

// The chunk header and line count go in front of the lines written from `start` on.
Result FinishDeltaChunk(int32_t file, uint32_t start, uint32_t size, uint16_t lines,
                        uint32_t* chunkSize) {
    uint32_t end = 0;
    Result r = CurrentPosition(file, &end);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, start);
    if (r != RESULT_SUCCESS) return r;
    r = WriteChunkHeader(size, CHUNK_DELTA_FLC, file);
    if (r != RESULT_SUCCESS) return r;
    r = WriteWord(file, lines);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, end);
    if (r != RESULT_SUCCESS) return r;
    *chunkSize = size;
    return RESULT_SUCCESS;
}

// Room for the chunk header and the line count word; the lines follow.
Result BeginDeltaChunk(int32_t file, uint32_t* start) {
    Result r = CurrentPosition(file, start);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, *start + kChunkHeaderSize);
    if (r != RESULT_SUCCESS) return r;
    return WriteWord(file, 0);
}

}  // namespace

Result WriteDeltaChunkBetween(HostRows* rows, uint32_t* chunkSize, BitmapRecord* canvas,
                              int32_t fallbackAllowed, DeltaDirection direction, int32_t file) {
    SaveRequest* request = rows->request();
    BitmapRecord* preparedPicture = rows->prepared();
    uint32_t size = kEmptyChunkSize;
    uint32_t start = 0;
    Result r = BeginDeltaChunk(file, &start);
    if (r != RESULT_SUCCESS) return r;

    request->flags |= SAVE_FLAG_ROWS_FETCHED;
    const uint32_t width = RowBytes(*request->bitmap);
    const uint32_t rowBytes = RowBufferBytes(*request->bitmap, *preparedPicture);
    const uint64_t packetBytes = static_cast<uint64_t>(kPacketBufferRows) * rowBytes;
    if (packetBytes > UINT32_MAX) return RESULT_NO_MEMORY;
    KernelBlock pageRow(rowBytes);
    if (!pageRow.ok()) return RESULT_NO_MEMORY;
    KernelBlock packets(static_cast<uint32_t>(packetBytes));
    if (!packets.ok()) return RESULT_NO_MEMORY;
    KernelBlock canvasRow(rowBytes);
    if (!canvasRow.ok()) return RESULT_NO_MEMORY;

    // The packer turns the picture before into its change map, so it gets whichever buffer
    // holds the earlier picture.
    const bool canvasFirst = direction == DeltaDirection::kCanvasToPage;
    uint8_t* before = canvasFirst ? canvasRow.get() : pageRow.get();
    uint8_t* after = canvasFirst ? pageRow.get() : canvasRow.get();
    const uint32_t limit = static_cast<uint32_t>(preparedPicture->width) *
                           static_cast<uint32_t>(preparedPicture->height);

    uint16_t lines = 0;
    uint32_t unchangedRows = 0;
    const RowOrder& order = rows->order();
    for (int32_t i = 0; i < order.count; ++i) {
        r = rows->Row(i, pageRow.get());
        if (r != RESULT_SUCCESS) return r;
        // The decoder applies the lines top down, so the line of the ith row visited patches
        // canvas row i: that is the row it must be compared with, whichever way the host's
        // rows are stored.
        r = GetBitmapRow(canvas, canvasRow.get(), i, static_cast<int32_t>(width));
        if (r != RESULT_SUCCESS) return r;

        r = WriteRowChange(file, before, after, width, packets.get(), &unchangedRows, &lines,
                           &size);
        if (r != RESULT_SUCCESS) return r;
        if (fallbackAllowed != 0 && size > limit) return RESULT_DELTA_TOO_LARGE;
    }

    return FinishDeltaChunk(file, start, size, lines, chunkSize);
}

Result WriteDeltaChunkBetween(SaveRequest* request, uint8_t* preparedPalette,
                              BitmapRecord* preparedPicture, uint32_t* chunkSize,
                              BitmapRecord* canvas, int32_t fallbackAllowed,
                              DeltaDirection direction, const KeptRows& kept, int32_t file) {
    HostRows rows(request, preparedPalette, preparedPicture);
    if (kept.pixels != nullptr) rows.HoldIn(kept);
    return WriteDeltaChunkBetween(&rows, chunkSize, canvas, fallbackAllowed, direction, file);
}

Result WriteDeltaChunkBetweenCanvases(BitmapRecord* before, BitmapRecord* after,
                                      uint32_t* chunkSize, int32_t file) {
    uint32_t size = kEmptyChunkSize;
    uint32_t start = 0;
    Result r = BeginDeltaChunk(file, &start);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t width = RowBytes(*after);
    const uint32_t rowBytes = width > 0 ? width : 1;
    const uint64_t packetBytes = static_cast<uint64_t>(kPacketBufferRows) * rowBytes;
    if (packetBytes > UINT32_MAX) return RESULT_NO_MEMORY;
    KernelBlock beforeRow(rowBytes);
    if (!beforeRow.ok()) return RESULT_NO_MEMORY;
    KernelBlock afterRow(rowBytes);
    if (!afterRow.ok()) return RESULT_NO_MEMORY;
    KernelBlock packets(static_cast<uint32_t>(packetBytes));
    if (!packets.ok()) return RESULT_NO_MEMORY;

    uint16_t lines = 0;
    uint32_t unchangedRows = 0;
    const int32_t height = after->height > 0 ? after->height : 0;
    for (int32_t y = 0; y < height; ++y) {
        r = GetBitmapRow(before, beforeRow.get(), y, static_cast<int32_t>(width));
        if (r != RESULT_SUCCESS) return r;
        r = GetBitmapRow(after, afterRow.get(), y, static_cast<int32_t>(width));
        if (r != RESULT_SUCCESS) return r;
        r = WriteRowChange(file, beforeRow.get(), afterRow.get(), width, packets.get(),
                           &unchangedRows, &lines, &size);
        if (r != RESULT_SUCCESS) return r;
    }
    return FinishDeltaChunk(file, start, size, lines, chunkSize);
}

Result WriteDeltaChunk(SaveRequest* request, uint8_t* preparedPalette,
                       BitmapRecord* preparedPicture, uint32_t* chunkSize, BitmapRecord* canvas,
                       int32_t fallbackAllowed, int32_t file) {
    return WriteDeltaChunkBetween(request, preparedPalette, preparedPicture, chunkSize, canvas,
                                  fallbackAllowed, DeltaDirection::kCanvasToPage, KeptRows{}, file);
}

Result WriteDeltaChunk(HostRows* rows, uint32_t* chunkSize, BitmapRecord* canvas, int32_t file) {
    return WriteDeltaChunkBetween(rows, chunkSize, canvas, 1, DeltaDirection::kCanvasToPage, file);
}
