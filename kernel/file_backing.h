// Where an open file's bytes live: a file of the operating system or a file held in memory. The
// buffering above is the same for both; only these few calls differ.
#pragma once

#include <cstdint>
#include <memory>

namespace qkernel {

class FileBacking {
  public:
    virtual ~FileBacking() = default;
    // Up to `count` bytes from `at` on, fewer at the end of the file; -1 when the system fails
    // before delivering anything.
    virtual int64_t ReadAt(uint8_t* destination, uint64_t count, int64_t at) = 0;
    // Bytes stored from `at` on; fewer than asked when the system refuses. A position past the
    // end leaves a gap of zeros.
    virtual uint64_t WriteAt(const uint8_t* source, uint64_t count, int64_t at) = 0;
    // Ends the file at `length`; false when refused.
    virtual bool Truncate(int64_t length) = 0;
    // Bytes in the file, or -1.
    virtual int64_t Length() = 0;
};

// What identifies one file whatever name or handle reaches it: two opens of the same file share
// one buffer, so each handle sees what the others wrote.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What the system says of a file's state: its length and the times of its last change. A file
// whose stamp is unchanged holds the bytes it held, provided the stamp was `settled` when it was
// taken: the file had not been changed within the system's timestamp granularity before then, so
// that any later change shows in a later change time.
struct FileStamp {
    int64_t size = -1;
    int64_t modified = 0;  // nanoseconds, as the system keeps them
    int64_t changed = 0;
    bool settled = false;
    bool SameFileState(const FileStamp& other) const {
        return size == other.size && modified == other.modified && changed == other.changed;
    }
};

// Open flags of the host as the system understands them.
struct OpenMode {
    uint32_t openFlags;
    bool writable;
    bool create;  // made when missing, truncated when present
};

// Opens a file of the operating system (the only place that knows its calls): null when the
// system refuses or the name is no regular file. `stamp` receives the file's state as opened.
std::unique_ptr<FileBacking> OpenSystemFile(const char* fileName, const OpenMode& mode,
                                            uint32_t permission, FileIdentity* identity,
                                            FileStamp* stamp);
// The identity and state of the regular file that `fileName` names now, without opening it;
// false when there is none.
bool StampSystemFile(const char* fileName, FileIdentity* identity, FileStamp* stamp);
// Whether a file kept open after its last close may still be handed back; on Windows an open
// file keeps others from removing or renaming it, so no file is kept there.
bool KeepsClosedFiles();
// Opens of the system's files since the process started, for the test hooks.
void CountSystemOpen();

// Bytes moved between the kernel's buffers and the files' backings, for the test hooks.
void CountBackingRead(uint64_t bytes);
void CountBackingWrite(uint64_t bytes);

}  // namespace qkernel
