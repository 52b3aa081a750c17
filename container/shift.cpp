// Moving the tail of a file to open room for a frame or to close the room a frame left.
#include "container/shift.h"

#include <algorithm>
#include <cstring>

#include "container/file_io.h"
#include "host/kernel.h"

namespace {

// Blocks of a few MiB keep the number of system calls small without holding much memory; when
// memory is short the move goes on in smaller blocks, down to a buffer of its own.
constexpr uint32_t kLargestBlock = 4u << 20;
constexpr uint32_t kSmallestAllocatedBlock = 64u << 10;
constexpr uint32_t kOwnBlock = 1024;

class MoveBuffer {
  public:
    explicit MoveBuffer(uint32_t wanted) {
        uint32_t size = std::min(wanted, kLargestBlock);
        while (size > kOwnBlock) {
            data_ = static_cast<uint8_t*>(KernelAlloc(size));
            if (data_ != nullptr) {
                size_ = size;
                owned_ = true;
                return;
            }
            if (size <= kSmallestAllocatedBlock) break;
            size /= 2;
        }
        data_ = own_;
        size_ = kOwnBlock;
    }
    ~MoveBuffer() {
        if (owned_) KernelFree(data_);
    }
    MoveBuffer(const MoveBuffer&) = delete;
    MoveBuffer& operator=(const MoveBuffer&) = delete;

    uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    bool owned_ = false;
    uint8_t own_[kOwnBlock];
};

Result ReadAt(int32_t file, uint32_t at, uint8_t* block, uint32_t count) {
    const Result r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    return ReadRecord(file, block, count);
}

Result WriteAt(int32_t file, uint32_t at, const uint8_t* block, uint32_t count) {
    const Result r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    return WriteRecord(file, block, count);
}

// Where a move stopped: the bytes moved, and the block in hand when a write of it failed.
struct MoveStop {
    uint32_t moved = 0;
    bool writing = false;
    uint32_t blockAt = 0;  // source offset of the block in hand
    uint32_t blockBytes = 0;
};

// Moves up from the last block and down from the first, so that no byte is overwritten before
// it has been read.
Result MoveBlocks(int32_t file, uint32_t from, uint32_t to, uint32_t count,
                  const MoveBuffer& buffer, MoveStop* stop) {
    const bool up = to > from;
    stop->moved = 0;
    while (stop->moved < count) {
        const uint32_t n = std::min(count - stop->moved, buffer.size());
        const uint32_t offset = up ? count - stop->moved - n : stop->moved;
        Result r = ReadAt(file, from + offset, buffer.data(), n);
        if (r != RESULT_SUCCESS) return r;
        r = WriteAt(file, to + offset, buffer.data(), n);
        if (r != RESULT_SUCCESS) {
            stop->writing = true;
            stop->blockAt = from + offset;
            stop->blockBytes = n;
            return r;
        }
        stop->moved += n;
    }
    return RESULT_SUCCESS;
}

// Puts back what a move that stopped had done: the block in hand first, as its write may have
// covered part of its own source, then the bytes moved, which still sit whole at their new place.
void MoveBack(int32_t file, uint32_t from, uint32_t to, uint32_t count, const MoveBuffer& buffer,
              const MoveStop& stop) {
    const uint32_t distance = to > from ? to - from : from - to;
    if (stop.writing && distance < stop.blockBytes) {
        if (WriteAt(file, stop.blockAt, buffer.data(), stop.blockBytes) != RESULT_SUCCESS) return;
    }
    if (stop.moved == 0) return;
    MoveStop ignored;
    if (to > from) {
        const uint32_t done = count - stop.moved;  // the moved bytes are the last ones
        MoveBlocks(file, to + done, from + done, stop.moved, buffer, &ignored);
    } else {
        MoveBlocks(file, to, from, stop.moved, buffer, &ignored);
    }
}

}  // namespace

Result MoveFileBytes(int32_t file, uint32_t from, uint32_t to, uint32_t count) {
    if (from == to || count == 0) return RESULT_SUCCESS;
    if (static_cast<uint64_t>(std::max(from, to)) + count > kMaxFileOffset) {
        return RESULT_SEEK_FAILED;
    }
    const MoveBuffer buffer(count);
    MoveStop stop;
    const Result r = MoveBlocks(file, from, to, count, buffer, &stop);
    if (r != RESULT_SUCCESS) MoveBack(file, from, to, count, buffer, stop);
    return r;
}

Result CutFile(int32_t file, uint32_t length) {
    const Result r = SeekTo(file, length);
    if (r != RESULT_SUCCESS) return r;
    // A write of no bytes ends the file at the current position.
    const uint8_t nothing = 0;
    return WriteRecord(file, &nothing, 0);
}

namespace {

// Zeros for growing a file: one block, never written, so that no reservation allocates or
// touches fresh memory.
constexpr uint32_t kZeroBlock = 64u << 10;
const uint8_t kZeros[kZeroBlock] = {};

Result AppendZeros(int32_t file, uint32_t length, uint32_t newLength) {
    if (newLength <= length) return RESULT_SUCCESS;
    if (newLength > kMaxFileOffset) return RESULT_SEEK_FAILED;
    Result r = SeekTo(file, length);
    if (r != RESULT_SUCCESS) return r;
    for (uint32_t left = newLength - length; left > 0;) {
        const uint32_t n = std::min(left, kZeroBlock);
        r = WriteRecord(file, kZeros, n);
        if (r != RESULT_SUCCESS) return r;
        left -= n;
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result ReserveFileLength(int32_t file, uint32_t length, uint32_t newLength) {
    if (newLength <= length) return RESULT_SUCCESS;
    Result r = AppendZeros(file, length, newLength);
    // A cut at the new end stores nothing but makes the kernel write back what it buffered, so
    // that a refusal shows now, as a failed write.
    if (r == RESULT_SUCCESS) r = CutFile(file, newLength);
    if (r == RESULT_SUCCESS) return RESULT_SUCCESS;
    // A cut that failed only in writing back bytes the kernel had buffered has still been asked
    // for once; a second try ends the file where it was.
    if (CutFile(file, length) != RESULT_SUCCESS) static_cast<void>(CutFile(file, length));
    return r;
}
