// Payloads of the whole page fetched from the host: BYTE_RUN lines and FLI_COPY rows.
#include "container/file_io.h"
#include "container/owners.h"
#include "encode/frame_write.h"
#include "encode/host_rows.h"
#include "encode/line_pack.h"
#include "encode/payload_write.h"

// Streams a page to the file row by row, either packed as BYTE_RUN lines or as raw bytes. Both
// writers pull rows from a HostRows in visiting order into one reused buffer, and stop at the
// first failure, leaving the rows already written in the file. The overloads taking a SaveRequest
// build a HostRows for a single pass.
Result WriteByteRunRows(HostRows* rows, uint32_t* payloadBytes, int32_t file) {
    SaveRequest* request = rows->request();
    BitmapRecord* preparedPicture = rows->prepared();
    *payloadBytes = 0;
    // Set before the buffers are reserved, so it stays set even when RESULT_NO_MEMORY is returned.
    request->flags |= SAVE_FLAG_ROWS_FETCHED;
    const uint32_t width = RowBytes(*preparedPicture);
    const uint32_t rowBytes = RowBufferBytes(*request->bitmap, *preparedPicture);
    // A packed line never takes more than two bytes a pixel plus its count byte.
    KernelBlock row(rowBytes);
    KernelBlock line(2 * rowBytes + 1);
    if (!row.ok() || !line.ok()) return RESULT_NO_MEMORY;

    const RowOrder& order = rows->order();
    for (int32_t i = 0; i < order.count; ++i) {
        Result r = rows->Row(i, row.get());
        if (r != RESULT_SUCCESS) return r;
        uint32_t length = 0;
        r = PackByteRunLine(row.get(), width, line.get(), &length);
        if (r != RESULT_SUCCESS) return r;
        *payloadBytes += length;
        // This line is already counted, so *payloadBytes matches the file only on success.
        r = WriteRecord(file, line.get(), length);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result WriteCopyRows(HostRows* rows, int32_t file) {
    SaveRequest* request = rows->request();
    BitmapRecord* preparedPicture = rows->prepared();
    request->flags |= SAVE_FLAG_ROWS_FETCHED;
    const uint32_t width = RowBytes(*preparedPicture);
    KernelBlock row(RowBufferBytes(*request->bitmap, *preparedPicture));
    if (!row.ok()) return RESULT_NO_MEMORY;

    const RowOrder& order = rows->order();
    // The row count follows the source bitmap, while the width written comes from the prepared
    // picture.
    for (int32_t i = 0; i < order.count; ++i) {
        Result r = rows->Row(i, row.get());
        if (r != RESULT_SUCCESS) return r;
        r = WritePayloadBytes(file, row.get(), width);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result WriteByteRunRows(SaveRequest* request, uint8_t* preparedPalette,
                        BitmapRecord* preparedPicture, uint32_t* payloadBytes, int32_t file) {
    // Neither Hold nor HoldIn is called, so no row outlives this pass.
    HostRows rows(request, preparedPalette, preparedPicture);
    return WriteByteRunRows(&rows, payloadBytes, file);
}

Result WriteCopyRows(SaveRequest* request, uint8_t* preparedPalette, BitmapRecord* preparedPicture,
                     int32_t file) {
    HostRows rows(request, preparedPalette, preparedPicture);
    return WriteCopyRows(&rows, file);
}
