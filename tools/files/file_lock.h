// Advisory locks that let several flic processes share one FLIC file. An edit holds an
// exclusive lock for its whole run; a command that reads pages holds a shared one while it
// reads. The lock is taken on the file itself (flock, so that it belongs to the open file and
// not to the process: the module opening and closing the same file does not drop it), and since
// an edit replaces the file by renaming a copy over it, every lock is checked after it is
// taken: when the name no longer names the locked file, the lock is let go and taken again on
// the file the name names now.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Device and inode: which file a name named when it was looked at.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file `path` names now; false when it names none.
bool IdentityOf(const std::string& path, FileIdentity* out);

// How long a command waits for another process's lock before it gives up (--wait).
constexpr double kDefaultLockWaitSeconds = 5.0;
void SetLockWait(double seconds);
double LockWait();

class FileLock {
  public:
    enum class Mode { kShared, kExclusive };

    FileLock() = default;
    ~FileLock();  // lets the lock go
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` and locks it, waiting at most LockWait() for other processes. False with
    // `error` set: the file cannot be opened, or another process held it all that time ("is
    // being edited by another process"). A shared lock on a file this process already holds
    // exclusively is granted at once.
    bool Acquire(const std::string& path, Mode mode, std::string* error);
    bool held() const { return fd_ >= 0 || nested_; }
    // After a failed Acquire: true when another process held the lock all the time.
    bool busy() const { return busy_; }
    const FileIdentity& identity() const { return identity_; }
    // True while the name still names the locked file.
    bool StillNamed() const;

  private:
    std::string path_;
    int fd_ = -1;
    bool nested_ = false;  // granted under this process's own exclusive lock
    bool exclusive_ = false;
    bool busy_ = false;
    FileIdentity identity_;
};

// Locks an output that is about to be replaced whole (create, convert, pack into OUT), so that
// an edit of it finishes first or starts again on the new file. False with `error` only when
// another process held the file all the time; an output that is no regular file, or that cannot
// be opened, is replaced without a lock as before.
bool LockReplacedOutput(const std::string& path, FileLock* lock, std::string* error);

// Thrown by a reader that found the file replaced under it between pages: a command that reads
// pages starts again once, and fails with "changed while reading" the second time.
class FileChanged : public std::runtime_error {
  public:
    explicit FileChanged(const std::string& path)
        : std::runtime_error("changed while reading"), path_(path) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Thrown by a reader that could not take its shared lock; the message says why.
class FileBusy : public std::runtime_error {
  public:
    FileBusy(const std::string& path, const std::string& why)
        : std::runtime_error(why), path_(path) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
