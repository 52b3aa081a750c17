// One open file of the kernel: a system descriptor behind a read-ahead, write-back buffer, so
// that the 1- and 2-byte reads of the decoders cost no system call each.
#pragma once

#include <cstdint>
#include <cstring>

namespace qkernel {

constexpr uint32_t kFileBufferBytes = 64 * 1024;
constexpr uint32_t kSmallRead = 8;

class BufferedFile {
  public:
    // Takes ownership of `fd`; `buffer` holds kFileBufferBytes bytes and is owned too.
    BufferedFile(int fd, bool writable, uint8_t* buffer);
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Bytes delivered; fewer than asked at the end of the file.
    int32_t Read(uint8_t* destination, uint32_t count) {
        // Most reads are a few bytes inside the buffered window.
        if (position_ >= windowStart_ && position_ + count <= windowStart_ + windowBytes_) {
            const uint8_t* from = buffer_ + (position_ - windowStart_);
            position_ += count;
            // Counts and words: a byte loop beats a call to memcpy.
            if (count <= kSmallRead) {
                for (uint32_t k = 0; k < count; ++k) destination[k] = from[k];
            } else {
                std::memcpy(destination, from, count);
            }
            return static_cast<int32_t>(count);
        }
        return ReadSlow(destination, count);
    }
    // Bytes stored; fewer than asked when the system refuses.
    int32_t Write(const uint8_t* source, uint32_t count);
    // Ends the file at the current position: 0, or -1.
    int32_t Truncate();
    // New position, or -1 for a position below 0 or beyond INT32_MAX.
    int32_t Seek(int32_t offset, int32_t origin);
    // Writes buffered bytes back; false when the system refused them.
    bool Flush();

  private:
    void CopyOut(uint8_t* destination, uint32_t count);
    int32_t ReadSlow(uint8_t* destination, uint32_t count);
    int64_t Length();

    int fd_;
    bool writable_;
    bool writeFailed_ = false;  // a write-back was refused: later writes fail too
    uint8_t* buffer_;
    int64_t position_ = 0;
    int64_t windowStart_ = 0;   // file offset of buffer_[0]
    uint32_t windowBytes_ = 0;  // valid bytes from windowStart_ on
    uint32_t dirtyFrom_ = 0;    // buffer_[dirtyFrom_, dirtyTo_) not yet written back
    uint32_t dirtyTo_ = 0;
};

// The file of a handle, or null.
BufferedFile* FileOfHandle(int32_t handle);

}  // namespace qkernel
