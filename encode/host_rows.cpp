/*
 * Hands out page rows by visiting index, translating the index to the host's row number only when
 * it must fetch, and growing a held prefix that answers repeat requests.
 */
#include "encode/host_rows.h"

#include "host/kernel.h"

HostRows::~HostRows() {
    if (own_ != nullptr) KernelFree(own_);
}

Result HostRows::Hold() {
    const uint32_t width = RowBytes(*prepared_);
    const uint64_t bytes =
        uint64_t{width} * static_cast<uint32_t>(prepared_->height > 0 ? prepared_->height : 0);
    // The picture is within the pixel budget, which a 32-bit block holds.
    own_ = static_cast<uint8_t*>(KernelAlloc(bytes > 0 ? static_cast<uint32_t>(bytes) : 1));
    // Failing here leaves held_ as it was, so Row still works without this block.
    if (own_ == nullptr) return RESULT_NO_MEMORY;
    held_ = KeptRows{own_, width};
    return RESULT_SUCCESS;
}

Result HostRows::Row(int32_t i, uint8_t* row) {
    const bool holding = held_.pixels != nullptr;
    if (holding && i < fetched_) {
        std::memcpy(row, held_.pixels + static_cast<size_t>(i) * held_.width, held_.width);
        return RESULT_SUCCESS;
    }
    const Result r = FetchHostRow(request_, palette_, prepared_, row, order_.Row(i));
    if (r != RESULT_SUCCESS) return r;
    // Only the next row in sequence extends the prefix: with fetched_ at 3, row 5 is delivered but
    // not kept, so no gap is ever read back as held.
    if (holding && i == fetched_) {
        held_.Keep(i, row);
        fetched_ = i + 1;
    }
    return RESULT_SUCCESS;
}
