// Loading a page: the file's decoding state brought to the requested page, and the page handed
// to the host row by row.
#include "decode/load.h"

#include <cstdint>

#include "container/file_io.h"
#include "container/frame_delay.h"
#include "container/owners.h"
#include "container/validate.h"
#include "decode/decode_to_page.h"
#include "decode/payload_read.h"

namespace {

// Page n is the picture after frames 0 to n - 1; out of range means the last frame.
uint16_t TargetPage(int32_t pageNumber, uint16_t frames) {
    return pageNumber >= 1 && pageNumber <= frames ? static_cast<uint16_t>(pageNumber) : frames;
}

uint32_t RowFlags(uint32_t row, uint32_t height) {
    uint32_t flags = ROW_FLAGS_BASE;
    if (row == 0) flags |= ROW_FLAG_FIRST;
    if (row + 1 == height) flags |= ROW_FLAG_LAST;
    return flags;
}

// The row buffer is the state's own, kept from load to load; each row is read out whole, so it
// is not cleared first.
Result DeliverRows(const LoadRequest& request, const FlicHeader& header, FlicDecodeState* state) {
    FrameIndex* index = FrameIndexOf(state);
    const uint32_t width = header.width == 0 ? 1u : header.width;
    if (index->rowCapacity < width || index->rowBytes == nullptr) {
        if (index->rowBytes != nullptr) KernelFree(index->rowBytes);
        index->rowCapacity = 0;
        index->rowBytes = static_cast<uint8_t*>(KernelAlloc(width));
        if (index->rowBytes == nullptr) return RESULT_NO_MEMORY;
        index->rowCapacity = width;
    }
    RowBuffer row(header.width, index->rowBytes);
    for (uint32_t y = 0; y < header.height; ++y) {
        Result r = row.Load(&state->canvas, y);
        if (r != RESULT_SUCCESS) return r;
        r = request.rowCallback(request.callbackContext, request.bitmap, row.data(),
                                RowFlags(y, header.height), static_cast<int32_t>(y), 1,
                                request.callbackUserData);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result HostDelay(const FlicHeader& header, uint32_t* delay) {
    FrameDelay frameDelay;
    if (!DelayOfHeader(header, &frameDelay)) return RESULT_BAD_FORMAT;
    *delay = HostDelayMilliseconds(frameDelay);
    return RESULT_SUCCESS;
}

Result LoadPage(LoadRequest* request) {
    FlicDecodeState* state = request->holder->decodeState;
    OpenFile file(KernelOpen(request->fileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return RESULT_LOAD_OPEN_FAILED;
    FlicHeader header{};
    Result r = ReadFileHeader(file.get(), &header);
    if (r != RESULT_SUCCESS) return r;

    const uint16_t target = TargetPage(request->pageNumber, header.frames);
    uint32_t delay = 0;
    r = HostDelay(header, &delay);
    if (r != RESULT_SUCCESS) return r;
    request->bitmap->delay = delay;
    r = ValidateHeader(header, nullptr, VALIDATE_ONLY);
    if (r != RESULT_SUCCESS) return r;
    // The canvas was made from this file's header by fltInfo; a file whose picture size has
    // changed since would have the decoders address rows the canvas does not have.
    if (state->canvas.width != header.width || state->canvas.height != header.height) {
        return RESULT_BAD_FORMAT;
    }

    r = EnsureCanvasStorage(state);
    if (r != RESULT_SUCCESS) return r;
    // Forward from the frames already applied, or again from the start when the target is not
    // beyond them; the frame index in the state keeps both from rereading what they passed.
    r = DecodeToPage(header, file.get(), state, FrameIndexOf(state), target);
    if (r != RESULT_SUCCESS) return r;

    request->bitmap->palette = state->canvas.palette;
    request->bitmap->rowOrder = 0;
    request->bitmap->rowsReady = 1;
    return DeliverRows(*request, header, state);
}
