// DELTA_FLC chunks: one line for each row that differs between two pictures, with line-skip
// words over the rows that do not.
#include "encode/delta_chunk.h"

#include <cstring>

#include "container/bytes.h"
#include "container/file_io.h"
#include "encode/frame_write.h"
#include "encode/host_rows.h"
#include "encode/line_pack.h"
#include "encode/payload_write.h"
#include "host/owners.h"

namespace {

constexpr uint32_t kLineCountBytes = 2;
constexpr uint32_t kEmptyChunkSize = kChunkHeaderSize + kLineCountBytes;
constexpr uint32_t kPacketBufferRows = 10;           // packet buffer, in rows of the picture
constexpr uint32_t kMostRowsASkipWordSkips = 16384;  // 0xC000: both top bits must stay set
constexpr uint16_t kLastByteOp = 0x8000;
constexpr uint16_t kMostPacketsALineHolds = 0x3FFF;  // a packet count keeps its top bits clear
constexpr uint32_t kMostWordsALiteralCopies = 127;

Result WriteWord(int32_t file, uint16_t value) {
    uint8_t bytes[2];
    StoreU16(bytes, value);
    return WriteRecord(file, bytes, sizeof(bytes));
}

// A line-skip word moves down by its negation; a long stretch takes several.
Result WriteLineSkips(int32_t file, uint32_t rows, uint32_t* chunkSize) {
    while (rows > 0) {
        const uint32_t n = rows < kMostRowsASkipWordSkips ? rows : kMostRowsASkipWordSkips;
        Result r = WriteWord(file, static_cast<uint16_t>(0x10000u - n));
        if (r != RESULT_SUCCESS) return r;
        *chunkSize += 2;
        rows -= n;
    }
    return RESULT_SUCCESS;
}

// The whole row as packets that copy up to 127 words each; a row of w bytes takes at most
// w + 2 x (w / 254 + 1) bytes, well inside the packet buffer.
uint16_t PackLiteralLine(const uint8_t* row, uint32_t width, uint8_t* out, uint32_t* lineBytes) {
    const uint32_t words = width / 2;
    uint32_t at = 0;
    uint16_t packets = 0;
    for (uint32_t word = 0; word < words; word += kMostWordsALiteralCopies) {
        const uint32_t n =
            words - word < kMostWordsALiteralCopies ? words - word : kMostWordsALiteralCopies;
        out[at++] = 0;
        out[at++] = static_cast<uint8_t>(n);
        std::memcpy(out + at, row + 2 * word, 2 * n);
        at += 2 * n;
        ++packets;
    }
    *lineBytes = at;
    return packets;
}

// One row of the picture after against the same row of the picture before: an unchanged row
// only adds to the stretch the next line-skip word passes over; a changed one writes that
// stretch, then its line. `before` is overwritten by the packer. `packets` holds the packed
// line (kPacketBufferRows rows).
Result WriteRowChange(int32_t file, uint8_t* before, const uint8_t* after, uint32_t width,
                      uint8_t* packets, uint32_t* unchangedRows, uint16_t* lines, uint32_t* size) {
    // Most rows of a page that follows another are unchanged; they need no packing.
    if (std::memcmp(before, after, width) == 0) {
        ++*unchangedRows;
        return RESULT_SUCCESS;
    }
    // The last byte of an odd row belongs to no word; it travels in an op word of its own,
    // compared before the packer overwrites the picture before.
    const bool lastByteChanged = width % 2 == 1 && before[width - 1] != after[width - 1];
    uint32_t lineBytes = 0;
    uint16_t linePackets = 0;
    const bool packed =
        PackDeltaFlcLine(before, after, width, packets, &lineBytes, &linePackets) != 0;
    if (!packed && !lastByteChanged) {
        ++*unchangedRows;
        return RESULT_SUCCESS;
    }
    // Only rows of 32768 pixels or more can need more packets than a count can say.
    if (linePackets > kMostPacketsALineHolds) {
        linePackets = PackLiteralLine(after, width, packets, &lineBytes);
    }

    ++*lines;
    Result r = WriteLineSkips(file, *unchangedRows, size);
    if (r != RESULT_SUCCESS) return r;
    *unchangedRows = 0;
    if (lastByteChanged) {
        r = WriteWord(file, static_cast<uint16_t>(kLastByteOp | after[width - 1]));
        if (r != RESULT_SUCCESS) return r;
        *size += 2;
    }
    r = WriteWord(file, linePackets);
    if (r != RESULT_SUCCESS) return r;
    r = WritePayloadBytes(file, packets, lineBytes);
    if (r != RESULT_SUCCESS) return r;
    *size += lineBytes + 2;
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

Result WriteDeltaChunkBetween(SaveRequest* request, uint8_t* preparedPalette,
                              BitmapRecord* preparedPicture, uint32_t* chunkSize,
                              BitmapRecord* canvas, int32_t fallbackAllowed,
                              DeltaDirection direction, const KeptRows& kept, int32_t file) {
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
    const RowOrder order = RowOrderOf(*request->bitmap);
    for (int32_t i = 0; i < order.count; ++i) {
        const int32_t index = order.Row(i);
        r = FetchHostRow(request, preparedPalette, preparedPicture, pageRow.get(), index);
        if (r != RESULT_SUCCESS) return r;
        kept.Keep(i, pageRow.get());
        // The decoder applies the lines top down, so the line of the ith row visited patches
        // canvas row i: that is the row it must be compared with, whichever way the host's
        // rows are stored.
        const int32_t got = KernelGetRow(canvas, canvasRow.get(), i, static_cast<int32_t>(width));
        if (got != static_cast<int32_t>(width)) return got;

        r = WriteRowChange(file, before, after, width, packets.get(), &unchangedRows, &lines,
                           &size);
        if (r != RESULT_SUCCESS) return r;
        if (fallbackAllowed != 0 && size > limit) return RESULT_DELTA_TOO_LARGE;
    }

    return FinishDeltaChunk(file, start, size, lines, chunkSize);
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
        int32_t got = KernelGetRow(before, beforeRow.get(), y, static_cast<int32_t>(width));
        if (got != static_cast<int32_t>(width)) return got;
        got = KernelGetRow(after, afterRow.get(), y, static_cast<int32_t>(width));
        if (got != static_cast<int32_t>(width)) return got;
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

Result WriteDeltaChunkKept(SaveRequest* request, uint8_t* preparedPalette,
                           BitmapRecord* preparedPicture, uint32_t* chunkSize, BitmapRecord* canvas,
                           const KeptRows& kept, int32_t file) {
    return WriteDeltaChunkBetween(request, preparedPalette, preparedPicture, chunkSize, canvas, 1,
                                  DeltaDirection::kCanvasToPage, kept, file);
}
