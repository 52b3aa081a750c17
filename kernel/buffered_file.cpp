// Buffered reading, writing and seeking of one open file.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "kernel/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/kernel.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {

// pread until `count` bytes or the end of the file; -1 when the system fails first.
int64_t ReadAt(int fd, uint8_t* destination, uint64_t count, int64_t at) {
    uint64_t done = 0;
    while (done < count) {
        const ssize_t r =
            pread(fd, destination + done, count - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (r == 0) break;
        done += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(done);
}

// pwrite until all `count` bytes are stored; the bytes stored before a refusal otherwise. A
// position past the end leaves a gap that the system fills with zeros.
uint64_t WriteAt(int fd, const uint8_t* source, uint64_t count, int64_t at) {
    // A test's size limit stands for a full disk: what lies past it is refused.
    const int64_t limit = gFileSizeLimit.load(std::memory_order_relaxed);
    if (limit > 0 && at + static_cast<int64_t>(count) > limit) {
        count = at < limit ? static_cast<uint64_t>(limit - at) : 0;
    }
    uint64_t done = 0;
    while (done < count) {
        const ssize_t r = pwrite(fd, source + done, count - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<uint64_t>(r);
    }
    return done;
}

}  // namespace

BufferedFile::BufferedFile(int fd, bool writable, uint8_t* buffer)
    : fd_(fd), writable_(writable), buffer_(buffer) {}

BufferedFile::~BufferedFile() {
    Flush();
    close(fd_);
    std::free(buffer_);
}

void BufferedFile::CopyOut(uint8_t* destination, uint32_t count) {
    std::memcpy(destination, buffer_ + (position_ - windowStart_), count);
    position_ += count;
}

int32_t BufferedFile::ReadSlow(uint8_t* destination, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int64_t windowEnd = windowStart_ + windowBytes_;
        if (position_ >= windowStart_ && position_ < windowEnd) {
            const uint32_t part =
                static_cast<uint32_t>(std::min<int64_t>(count - done, windowEnd - position_));
            CopyOut(destination + done, part);
            done += part;
            continue;
        }
        if (!Flush()) break;
        const uint32_t left = count - done;
        if (left >= kFileBufferBytes) {
            // Large reads bypass the buffer; the window stays valid because it is clean.
            const int64_t r = ReadAt(fd_, destination + done, left, position_);
            if (r <= 0) break;
            position_ += r;
            done += static_cast<uint32_t>(r);
            if (static_cast<uint32_t>(r) < left) break;
            continue;
        }
        const int64_t r = ReadAt(fd_, buffer_, kFileBufferBytes, position_);
        windowStart_ = position_;
        windowBytes_ = r > 0 ? static_cast<uint32_t>(r) : 0;
        if (windowBytes_ == 0) break;
    }
    return static_cast<int32_t>(done);
}

int32_t BufferedFile::Write(const uint8_t* source, uint32_t count) {
    if (!writable_ || writeFailed_) return -1;
    uint32_t done = 0;
    while (done < count) {
        // The buffer takes bytes that continue its valid run without a hole.
        const int64_t offset = position_ - windowStart_;
        if (offset >= 0 && offset <= windowBytes_ && offset < kFileBufferBytes) {
            const uint32_t at = static_cast<uint32_t>(offset);
            const uint32_t part = std::min(count - done, kFileBufferBytes - at);
            std::memcpy(buffer_ + at, source + done, part);
            if (dirtyTo_ == dirtyFrom_) {
                dirtyFrom_ = at;
                dirtyTo_ = at + part;
            } else {
                dirtyFrom_ = std::min(dirtyFrom_, at);
                dirtyTo_ = std::max(dirtyTo_, at + part);
            }
            windowBytes_ = std::max(windowBytes_, at + part);
            position_ += part;
            done += part;
            continue;
        }
        if (!Flush()) break;
        const uint32_t left = count - done;
        if (left >= kFileBufferBytes) {
            const uint64_t stored = WriteAt(fd_, source + done, left, position_);
            // The direct write may cover part of the window, whose copy is then stale.
            if (position_ < windowStart_ + windowBytes_ &&
                position_ + static_cast<int64_t>(stored) > windowStart_) {
                windowBytes_ = 0;
            }
            position_ += static_cast<int64_t>(stored);
            done += static_cast<uint32_t>(stored);
            if (stored < left) {
                writeFailed_ = true;
                break;
            }
            continue;
        }
        // Start an empty window at the position; the bytes behind it stay in the file.
        windowStart_ = position_;
        windowBytes_ = 0;
    }
    return static_cast<int32_t>(done);
}

bool BufferedFile::Flush() {
    if (dirtyTo_ == dirtyFrom_) return true;
    const uint32_t bytes = dirtyTo_ - dirtyFrom_;
    const uint64_t stored = WriteAt(fd_, buffer_ + dirtyFrom_, bytes, windowStart_ + dirtyFrom_);
    dirtyFrom_ = dirtyTo_ = 0;
    if (stored == bytes) return true;
    // The bytes are lost; the file is not what the writer meant any more.
    writeFailed_ = true;
    windowBytes_ = 0;
    return false;
}

// Cutting is also how a writer takes back bytes it could not finish, so it is done after a
// refused write-back too; the refusal is still reported.
int32_t BufferedFile::Truncate() {
    if (!writable_) return -1;
    const bool flushed = Flush();
    if (ftruncate(fd_, static_cast<off_t>(position_)) != 0) return -1;
    const int64_t kept = std::max<int64_t>(0, position_ - windowStart_);
    if (kept < windowBytes_) windowBytes_ = static_cast<uint32_t>(kept);
    return flushed ? 0 : -1;
}

int64_t BufferedFile::Length() {
    struct stat st;
    if (fstat(fd_, &st) != 0) return -1;
    int64_t length = static_cast<int64_t>(st.st_size);
    // Bytes still in the buffer may reach past the stored end.
    if (dirtyTo_ != dirtyFrom_) length = std::max<int64_t>(length, windowStart_ + dirtyTo_);
    return length;
}

int32_t BufferedFile::Seek(int32_t offset, int32_t origin) {
    int64_t base = 0;
    switch (origin) {
        case KERNEL_SEEK_SET:
            base = 0;
            break;
        case KERNEL_SEEK_CURRENT:
            base = position_;
            break;
        case KERNEL_SEEK_END:
            base = Length();
            break;
        default:
            return -1;
    }
    if (base < 0) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    position_ = target;
    return static_cast<int32_t>(target);
}

}  // namespace qkernel
