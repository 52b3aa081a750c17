// One open file of the kernel, shared by every handle that reaches it: a read window and a
// write-back buffer in front of the file's backing, so that the 1- and 2-byte reads of the
// decoders cost no system call each, and so that a handle reads what another one wrote.
//
// Reads are served from the window; a miss fills the window in the direction the handle travels
// (forward from the read, or backward ending where the read ends): after a jump with just the
// bytes asked, then growing while misses follow each other, so that a scattered header read
// pulls in nothing more and a scan reads each byte of the file once. Transfers of a window's size
// or more go straight to the backing. Writes collect in the write-back buffer while they follow
// each other; the read window is patched with every byte written, so it never goes stale.
//
// Every handle of one file goes through the file's lock, so that handles on the same file may be
// used from different threads at once (each handle by one thread at a time); opening and closing
// are safe from any thread. Uncontended, the lock costs a few nanoseconds a read, against the
// tens of bytes each read delivers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/file_backing.h"

namespace qkernel {

constexpr uint32_t kFileBufferBytes = 64 * 1024;
// The fill after a jump's: one page of the system's cache, doubling from there.
constexpr uint32_t kFirstFillBytes = 4 * 1024;
constexpr uint32_t kSmallRead = 8;
// A file's first bytes are kept apart from the window: readers go back to the file's header
// between reads elsewhere, and it would otherwise push out what they read last.
constexpr uint32_t kHeadBytes = 128;

class SharedFile {
  public:
    SharedFile(std::unique_ptr<FileBacking> backing, FileIdentity identity, FileStamp stamp);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    bool ok() const { return readBuffer_ != nullptr; }
    // Held across every use of the buffers and the backing (reads, writes, lengths, and the
    // table's Restamp, Forget and Upgrade).
    std::mutex& lock() { return lock_; }
    const FileIdentity& identity() const { return identity_; }

    // The file's state when its backing was opened or last seen unchanged, and the name that
    // opened it. A system file may be handed to another open of that name without opening it
    // again while the system shows it in the same state.
    const FileStamp& stamp() const { return stamp_; }
    const std::string& name() const { return name_; }
    void set_name(const char* name) {
        try {
            name_ = name;
        } catch (...) {
            name_.clear();  // then no later open finds it by name
        }
    }
    // A later open shows the file as `stamp`: a file this kernel never wrote that shows another
    // state, or that was not settled when last seen, was changed (or may have been) behind the
    // buffers, which are dropped.
    void Restamp(const FileStamp& stamp);

    // The window's bytes at `at`, when all `count` of them are there.
    const uint8_t* Window(int64_t at, uint32_t count) const {
        if (at >= readStart_ && at + count <= readStart_ + readBytes_) {
            return readBuffer_ + (at - readStart_);
        }
        return nullptr;
    }
    // Bytes delivered from `at` on; `backward` says the reader travels toward the start.
    int32_t ReadSlow(int64_t at, uint8_t* destination, uint32_t count, bool backward);
    // Bytes stored at `at`; fewer than asked when the backing refuses.
    int32_t Write(int64_t at, const uint8_t* source, uint32_t count);
    // Ends the file at `at`: 0, or -1.
    int32_t Truncate(int64_t at);
    int64_t Length();
    // Writes buffered bytes back; false when the backing refused them.
    bool Flush();
    // Drops both buffers without writing (the file was emptied under them).
    void Forget();
    // A backing that can write replaces one that could only read.
    void Upgrade(std::unique_ptr<FileBacking> backing);
    bool writable() const { return writableBacking_; }
    void set_writable(bool w) { writableBacking_ = w; }

    int32_t handles = 0;   // open handles on this file
    int64_t closedAt = 0;  // steady-clock nanoseconds of the last close, while kept

  private:
    bool FlushIfAhead(int64_t from);
    bool Fill(int64_t at, uint32_t count, bool backward);
    void PatchWindow(int64_t at, const uint8_t* source, uint64_t count);
    int64_t ReadBacking(uint8_t* destination, uint64_t count, int64_t at);
    uint64_t WriteBacking(const uint8_t* source, uint64_t count, int64_t at);

    std::mutex lock_;
    std::unique_ptr<FileBacking> backing_;
    FileIdentity identity_;
    FileStamp stamp_;
    std::string name_;
    bool writableBacking_ = false;
    bool writeFailed_ = false;  // a write-back was refused: later writes fail too

    uint8_t* readBuffer_;
    int64_t readStart_ = 0;     // file offset of readBuffer_[0]
    uint32_t readBytes_ = 0;    // valid bytes from readStart_ on
    int64_t lastMissEnd_ = -1;  // where the last fill ended (forward) or began (backward)
    uint32_t nextFill_ = kFirstFillBytes;
    uint8_t head_[kHeadBytes];
    uint32_t headBytes_ = 0;  // valid bytes from offset 0 on

    uint8_t* writeBuffer_ = nullptr;  // made on the first write
    int64_t writeStart_ = 0;
    uint32_t writeBytes_ = 0;  // bytes waiting from writeStart_ on
};

// One handle: a position in a shared file.
class FileHandle {
  public:
    FileHandle(SharedFile* file, bool writable) : file_(file), writable_(writable) {}

    SharedFile* file() const { return file_; }

    int32_t Read(uint8_t* destination, uint32_t count) {
        std::lock_guard<std::mutex> guard(file_->lock());
        // Most reads are a few bytes inside the window.
        const uint8_t* from = file_->Window(position_, count);
        if (from != nullptr) {
            position_ += count;
            // Counts and words: a byte loop beats a call to memcpy.
            if (count <= kSmallRead) {
                for (uint32_t k = 0; k < count; ++k) destination[k] = from[k];
            } else {
                std::memcpy(destination, from, count);
            }
            return static_cast<int32_t>(count);
        }
        // Backward: this read ends before the previous one began.
        const bool backward = position_ + count <= lastReadStart_;
        lastReadStart_ = position_;
        const int32_t done = file_->ReadSlow(position_, destination, count, backward);
        if (done > 0) position_ += done;
        return done;
    }
    int32_t Write(const uint8_t* source, uint32_t count);
    int32_t Truncate();
    int32_t Seek(int32_t offset, int32_t origin);

  private:
    SharedFile* file_;
    bool writable_;
    int64_t position_ = 0;
    int64_t lastReadStart_ = INT64_MAX;
};

// The handle's state, or null for a handle that is not open.
FileHandle* FileOfHandle(int32_t handle);

}  // namespace qkernel
