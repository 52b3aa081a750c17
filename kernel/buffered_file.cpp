// The read window and write-back buffer of a shared open file.
#include "kernel/buffered_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/kernel.h"
#include "kernel/service_calls.h"

namespace qkernel {

SharedFile::SharedFile(std::unique_ptr<FileBacking> backing, FileIdentity identity, FileStamp stamp)
    : backing_(std::move(backing)),
      identity_(identity),
      stamp_(stamp),
      readBuffer_(static_cast<uint8_t*>(std::malloc(kFileBufferBytes))) {}

SharedFile::~SharedFile() {
    Flush();
    std::free(readBuffer_);
    std::free(writeBuffer_);
}

int64_t SharedFile::ReadBacking(uint8_t* destination, uint64_t count, int64_t at) {
    const int64_t r = backing_->ReadAt(destination, count, at);
    if (r > 0) CountBackingRead(static_cast<uint64_t>(r));
    return r;
}

uint64_t SharedFile::WriteBacking(const uint8_t* source, uint64_t count, int64_t at) {
    // A test's size limit stands for a full disk: what lies past it is refused.
    const int64_t limit = gFileSizeLimit.load(std::memory_order_relaxed);
    if (limit > 0 && at + static_cast<int64_t>(count) > limit) {
        count = at < limit ? static_cast<uint64_t>(limit - at) : 0;
    }
    const uint64_t stored = count == 0 ? 0 : backing_->WriteAt(source, count, at);
    CountBackingWrite(stored);
    return stored;
}

void SharedFile::Restamp(const FileStamp& stamp) {
    if (!writableBacking_ && (!stamp_.settled || !stamp_.SameFileState(stamp))) Forget();
    stamp_ = stamp;
}

void SharedFile::Upgrade(std::unique_ptr<FileBacking> backing) {
    backing_ = std::move(backing);
    writableBacking_ = true;
}

bool SharedFile::Flush() {
    if (writeBytes_ == 0) return true;
    const uint32_t bytes = writeBytes_;
    writeBytes_ = 0;
    if (WriteBacking(writeBuffer_, bytes, writeStart_) == bytes) return true;
    // The bytes are lost; the file is not what the writer meant any more, and the window,
    // which holds them, is not the file either.
    writeFailed_ = true;
    readBytes_ = 0;
    headBytes_ = 0;
    return false;
}

void SharedFile::Forget() {
    writeBytes_ = 0;
    readBytes_ = 0;
    headBytes_ = 0;
    writeFailed_ = false;
    lastMissEnd_ = -1;
    nextFill_ = kFirstFillBytes;
}

// Waiting bytes that end before `from` cannot change what a read from there finds; any others
// may lie in the range, or behind a gap past the stored end that must read as zeros.
bool SharedFile::FlushIfAhead(int64_t from) {
    if (writeBytes_ == 0 || writeStart_ + writeBytes_ <= from) return true;
    return Flush();
}

void SharedFile::PatchWindow(int64_t at, const uint8_t* source, uint64_t count) {
    if (at < headBytes_) {
        const uint64_t part = std::min<uint64_t>(count, headBytes_ - at);
        std::memcpy(head_ + at, source, static_cast<size_t>(part));
    }
    const int64_t from = std::max(at, readStart_);
    const int64_t to = std::min(at + static_cast<int64_t>(count), readStart_ + readBytes_);
    if (from >= to) return;
    std::memcpy(readBuffer_ + (from - readStart_), source + (from - at),
                static_cast<size_t>(to - from));
}

bool SharedFile::Fill(int64_t at, uint32_t count, bool backward) {
    // A miss right behind the last fill (ahead of it, for a backward reader) continues a scan;
    // any other miss is a jump.
    // A jump reads just what was asked (a frame header read after a seek costs its own bytes);
    // the misses that follow read a page, then twice as much each time up to the window.
    const bool continues = backward ? at + count == lastMissEnd_ : at == lastMissEnd_;
    uint32_t size = count;
    if (continues) {
        size = std::max(nextFill_, count);
        nextFill_ = std::min(nextFill_ * 2, kFileBufferBytes);
    } else {
        nextFill_ = kFirstFillBytes;
    }
    int64_t start = at;
    if (backward) start = std::max<int64_t>(0, at + count - size);
    // Bytes still waiting in the write-back buffer are newer than the backing's.
    if (!FlushIfAhead(start)) return false;
    const int64_t r = ReadBacking(readBuffer_, size, start);
    readStart_ = start;
    readBytes_ = r > 0 ? static_cast<uint32_t>(r) : 0;
    lastMissEnd_ = backward ? start : start + readBytes_;
    return readBytes_ > 0;
}

int32_t SharedFile::ReadSlow(int64_t at, uint8_t* destination, uint32_t count, bool backward) {
    if (at + count <= kHeadBytes) {
        if (at + count > headBytes_) {
            if (!FlushIfAhead(0)) return 0;
            // Just what is asked, as for any jump: a reader of the first bytes alone pulls in
            // nothing more.
            const int64_t r = ReadBacking(head_, at + count, 0);
            headBytes_ = r > 0 ? static_cast<uint32_t>(r) : 0;
        }
        const uint32_t part = static_cast<uint32_t>(std::clamp<int64_t>(headBytes_ - at, 0, count));
        std::memcpy(destination, head_ + at, part);
        return static_cast<int32_t>(part);
    }
    uint32_t done = 0;
    while (done < count) {
        const int64_t position = at + done;
        const int64_t windowEnd = readStart_ + readBytes_;
        if (position >= readStart_ && position < windowEnd) {
            const uint32_t part =
                static_cast<uint32_t>(std::min<int64_t>(count - done, windowEnd - position));
            std::memcpy(destination + done, readBuffer_ + (position - readStart_), part);
            done += part;
            continue;
        }
        const uint32_t left = count - done;
        if (left >= kFileBufferBytes) {
            // Large reads go straight to the file; the window stays as it is.
            if (!FlushIfAhead(position)) break;
            const int64_t r = ReadBacking(destination + done, left, position);
            if (r <= 0) break;
            done += static_cast<uint32_t>(r);
            if (static_cast<uint32_t>(r) < left) break;
            continue;
        }
        if (!Fill(position, left, backward)) break;
        // A backward fill ends at the read's end and so holds the position; a forward one
        // starts there. Either way the loop copies next, or stops at the end of the file.
        if (position < readStart_ || position >= readStart_ + readBytes_) break;
    }
    return static_cast<int32_t>(done);
}

int32_t SharedFile::Write(int64_t at, const uint8_t* source, uint32_t count) {
    if (!writableBacking_ || writeFailed_) return -1;
    if (count >= kFileBufferBytes) {
        if (!Flush()) return 0;
        const uint64_t stored = WriteBacking(source, count, at);
        PatchWindow(at, source, stored);
        if (stored < count) writeFailed_ = true;
        return static_cast<int32_t>(stored);
    }
    if (writeBuffer_ == nullptr) {
        writeBuffer_ = static_cast<uint8_t*>(std::malloc(kFileBufferBytes));
        if (writeBuffer_ == nullptr) return 0;
    }
    // The buffer takes bytes that continue or overwrite its run without a hole.
    const bool joins = writeBytes_ > 0 && at >= writeStart_ && at <= writeStart_ + writeBytes_ &&
                       at + count <= writeStart_ + kFileBufferBytes;
    if (!joins) {
        if (!Flush()) return 0;
        writeStart_ = at;
    }
    const uint32_t offset = static_cast<uint32_t>(at - writeStart_);
    std::memcpy(writeBuffer_ + offset, source, count);
    writeBytes_ = std::max(writeBytes_, offset + count);
    PatchWindow(at, source, count);
    return static_cast<int32_t>(count);
}

// Cutting is also how a writer takes back bytes it could not finish, so it is done after a
// refused write-back too; the refusal is still reported.
int32_t SharedFile::Truncate(int64_t at) {
    if (!writableBacking_) return -1;
    const bool flushed = !writeFailed_ && Flush();
    if (!backing_->Truncate(at)) return -1;
    if (readStart_ + readBytes_ > at) {
        readBytes_ = static_cast<uint32_t>(std::max<int64_t>(0, at - readStart_));
    }
    if (headBytes_ > at) headBytes_ = static_cast<uint32_t>(at);
    return flushed ? 0 : -1;
}

int64_t SharedFile::Length() {
    // A file this kernel does not write has the length it showed when last opened.
    if (!writableBacking_ && stamp_.size >= 0) return stamp_.size;
    int64_t length = backing_->Length();
    if (length < 0) return -1;
    // Bytes still in the buffer may reach past the stored end.
    if (writeBytes_ > 0) length = std::max<int64_t>(length, writeStart_ + writeBytes_);
    return length;
}

int32_t FileHandle::Write(const uint8_t* source, uint32_t count) {
    if (!writable_) return -1;
    std::lock_guard<std::mutex> guard(file_->lock());
    const int32_t stored = file_->Write(position_, source, count);
    if (stored > 0) position_ += stored;
    return stored;
}

int32_t FileHandle::Truncate() {
    if (!writable_) return -1;
    std::lock_guard<std::mutex> guard(file_->lock());
    return file_->Truncate(position_);
}

int32_t FileHandle::Seek(int32_t offset, int32_t origin) {
    int64_t base = 0;
    switch (origin) {
        case KERNEL_SEEK_SET:
            base = 0;
            break;
        case KERNEL_SEEK_CURRENT:
            base = position_;
            break;
        case KERNEL_SEEK_END: {
            std::lock_guard<std::mutex> guard(file_->lock());
            base = file_->Length();
            break;
        }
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
