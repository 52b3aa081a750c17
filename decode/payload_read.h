// Small reads of chunk payloads, straight from the kernel (which buffers the file), and the one
// row buffer that every image chunk decoder works on.
#pragma once

#include <cstdint>
#include <cstring>

#include "container/bytes.h"
#include "host/kernel.h"
#include "host/owners.h"
#include "host/result.h"

// Also reads packed records whole: they are byte arrays in file order.
inline Result ReadPayload(int32_t file, void* out, uint32_t count) {
    if (KernelRead(file, out, count) != static_cast<int32_t>(count)) return RESULT_READ_FAILED;
    return RESULT_SUCCESS;
}

inline Result ReadPayloadU16(int32_t file, uint16_t* value) {
    uint8_t bytes[2];
    const Result r = ReadPayload(file, bytes, sizeof(bytes));
    if (r != RESULT_SUCCESS) return r;
    *value = LoadU16(bytes);
    return RESULT_SUCCESS;
}

// Magnitude of a signed count byte: 0x80 means 128.
inline uint32_t CountMagnitude(uint8_t count) {
    return count < 0x80 ? count : 0x100u - count;
}
inline bool CountIsNegative(uint8_t count) {
    return count >= 0x80;
}

// One row of `width` bytes. Stores at or past the width are dropped, so a packet of a malformed
// payload can never reach beyond the row.
class RowBuffer {
  public:
    // A zero-width picture still gets a one-byte block, so that it is not taken for a failed
    // allocation.
    explicit RowBuffer(uint32_t width) : block_(width == 0 ? 1 : width), width_(width) {}

    bool ok() const { return block_.ok(); }
    uint8_t* data() const { return block_.get(); }
    uint32_t width() const { return width_; }

    void Clear() { std::memset(block_.get(), 0, width_ == 0 ? 1 : width_); }
    void Store(uint32_t column, uint8_t value) {
        if (column < width_) block_.get()[column] = value;
    }
    void Fill(uint32_t column, uint32_t count, uint8_t value) {
        if (column >= width_) return;
        const uint32_t room = width_ - column;
        std::memset(block_.get() + column, value, count < room ? count : room);
    }

    // Row services; a result other than the width is passed up unchanged.
    Result Load(BitmapRecord* bitmap, uint32_t row) {
        const int32_t got = KernelGetRow(bitmap, block_.get(), static_cast<int32_t>(row),
                                         static_cast<int32_t>(width_));
        return got == static_cast<int32_t>(width_) ? RESULT_SUCCESS : got;
    }
    Result Save(BitmapRecord* bitmap, uint32_t row) {
        const int32_t put = KernelPutRow(bitmap, block_.get(), static_cast<int32_t>(row),
                                         static_cast<int32_t>(width_));
        return put == static_cast<int32_t>(width_) ? RESULT_SUCCESS : put;
    }

  private:
    KernelBlock block_;
    uint32_t width_;
};
