// A chunk's payload in memory, read through a cursor that never goes past its end, and the one
// row buffer that every image chunk decoder works on.
#pragma once

#include <cstdint>
#include <cstring>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/owners.h"
#include "host/kernel.h"
#include "host/result.h"

// The payload bytes of one chunk. A read that would need bytes past the end is refused with
// RESULT_READ_FAILED and uses up what was left, as a short read of the file would.
class Payload {
  public:
    Payload(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

    uint32_t consumed() const { return at_; }
    uint32_t left() const { return size_ - at_; }

    Result Bytes(uint32_t count, const uint8_t** out) {
        if (count > size_ - at_) return RunOut();
        *out = data_ + at_;
        at_ += count;
        return RESULT_SUCCESS;
    }
    Result Copy(void* out, uint32_t count) {
        const uint8_t* from = nullptr;
        const Result r = Bytes(count, &from);
        if (r != RESULT_SUCCESS) return r;
        std::memcpy(out, from, count);
        return RESULT_SUCCESS;
    }
    Result U8(uint8_t* value) {
        if (at_ >= size_) return RunOut();
        *value = data_[at_++];
        return RESULT_SUCCESS;
    }
    Result U16(uint16_t* value) {
        if (size_ - at_ < 2) return RunOut();
        *value = LoadU16(data_ + at_);
        at_ += 2;
        return RESULT_SUCCESS;
    }

  private:
    Result RunOut() {
        at_ = size_;
        return RESULT_READ_FAILED;
    }

    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_ = 0;
};

// What a decoder passed over because it lay outside the picture: rows whose packets ran past
// the row's end and lines at or below the last row. Counted only when asked for.
struct ChunkDamage {
    uint32_t rowsPastWidth = 0;
    uint32_t linesPastPicture = 0;
    uint32_t firstRowPastWidth = 0;
    uint32_t firstLinePastPicture = 0;
};

inline void NoteRowPastWidth(ChunkDamage* damage, uint32_t row) {
    if (damage == nullptr) return;
    if (damage->rowsPastWidth++ == 0) damage->firstRowPastWidth = row;
}
inline void NoteLinePastPicture(ChunkDamage* damage, uint32_t row) {
    if (damage == nullptr) return;
    if (damage->linesPastPicture++ == 0) damage->firstLinePastPicture = row;
}

// Magnitude of a signed count byte: 0x80 means 128.
inline uint32_t CountMagnitude(uint8_t count) {
    return count < 0x80 ? count : 0x100u - count;
}
inline bool CountIsNegative(uint8_t count) {
    return count >= 0x80;
}

// The library's copy: the compiler would otherwise inline the short copies of packet data as a
// string instruction that costs more than the copy itself.
__attribute__((noinline)) inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
    std::memcpy(to, from, count);
}

// One row of `width` bytes. Stores at or past the width are dropped, so a packet of a malformed
// payload can never reach beyond the row; the row remembers that it dropped some. The bytes are
// the row's own, or a block of at least `width` bytes that the caller keeps from row to row.
class RowBuffer {
  public:
    // A zero-width picture still gets a one-byte block, so that it is not taken for a failed
    // allocation.
    explicit RowBuffer(uint32_t width, uint8_t* kept = nullptr)
        : owned_(kept == nullptr ? static_cast<uint8_t*>(KernelAlloc(width == 0 ? 1 : width))
                                 : nullptr),
          data_(kept == nullptr ? owned_ : kept),
          width_(width) {}
    ~RowBuffer() {
        if (owned_ != nullptr) KernelFree(owned_);
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    bool ok() const { return data_ != nullptr; }
    uint8_t* data() const { return data_; }
    uint32_t width() const { return width_; }

    void Clear() { std::memset(data_, 0, width_ == 0 ? 1 : width_); }
    void Store(uint32_t column, uint8_t value) {
        if (column < width_) {
            data_[column] = value;
        } else {
            overran_ = true;
        }
    }
    void Fill(uint32_t column, uint32_t count, uint8_t value) {
        std::memset(data_ + column, value, Room(column, count));
    }
    void Copy(uint32_t column, const uint8_t* from, uint32_t count) {
        CopyBytes(data_ + column, from, Room(column, count));
    }
    // Whether a store was dropped since the last call.
    bool TakeOverrun() {
        const bool was = overran_;
        overran_ = false;
        return was;
    }

    // Whole-row transfers: a short one is RESULT_READ_FAILED / RESULT_WRITE_FAILED.
    Result Load(BitmapRecord* bitmap, uint32_t row) {
        return GetBitmapRow(bitmap, data_, static_cast<int32_t>(row), static_cast<int32_t>(width_));
    }
    Result Save(BitmapRecord* bitmap, uint32_t row) {
        return PutBitmapRow(bitmap, data_, static_cast<int32_t>(row), static_cast<int32_t>(width_));
    }

  private:
    // How many of `count` bytes from `column` fit in the row.
    uint32_t Room(uint32_t column, uint32_t count) {
        if (column >= width_) {
            if (count != 0) overran_ = true;
            return 0;
        }
        const uint32_t room = width_ - column;
        if (count <= room) return count;
        overran_ = true;
        return room;
    }

    uint8_t* owned_;
    uint8_t* data_;
    uint32_t width_;
    bool overran_ = false;
};
