// Files of a POSIX system: descriptors read and written at explicit positions. Windows has its
// own in system_files_win32.cpp.
#if !defined(_WIN32)
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "host/kernel.h"
#include "kernel/file_backing.h"

namespace qkernel {
namespace {

// The permission of a created file: the write permission also grants reading, as the host's
// files are always readable; the system's umask applies on top.
mode_t CreationMode(uint32_t permission) {
    if (permission & KERNEL_PERMISSION_WRITE) return 0666;
    return 0444;
}

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// How long after its last change a file's times are sure to move at the next change: a system
// that keeps times finer than seconds takes them from a clock that ticks at least every 10 ms
// (50 ms leaves room); one that keeps whole seconds may round to two.
constexpr int64_t kFineSettleNanoseconds = 50 * 1000 * 1000;
constexpr int64_t kCoarseSettleNanoseconds = 2100 * 1000 * 1000LL;

int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

void StampOf(const struct stat& st, FileIdentity* identity, FileStamp* stamp) {
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->modified = Nanoseconds(st.st_mtim);
    stamp->changed = Nanoseconds(st.st_ctim);
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        stamp->settled = false;
        return;
    }
    const bool fine = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    const int64_t latest = stamp->changed > stamp->modified ? stamp->changed : stamp->modified;
    stamp->settled =
        Nanoseconds(now) - latest >= (fine ? kFineSettleNanoseconds : kCoarseSettleNanoseconds);
}

int SystemFlags(const OpenMode& mode) {
    int flags = mode.writable ? O_RDWR : O_RDONLY;
    if (mode.create) flags |= O_CREAT | O_TRUNC;
    return flags | O_CLOEXEC;
}

class SystemFile final : public FileBacking {
  public:
    explicit SystemFile(int fd) : fd_(fd) {}
    ~SystemFile() override { close(fd_); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    int64_t ReadAt(uint8_t* destination, uint64_t count, int64_t at) override {
        uint64_t done = 0;
        while (done < count) {
            const ssize_t r =
                pread(fd_, destination + done, count - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
            if (r == 0) break;
            done += static_cast<uint64_t>(r);
        }
        return static_cast<int64_t>(done);
    }

    uint64_t WriteAt(const uint8_t* source, uint64_t count, int64_t at) override {
        uint64_t done = 0;
        while (done < count) {
            const ssize_t r =
                pwrite(fd_, source + done, count - done, static_cast<off_t>(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += static_cast<uint64_t>(r);
        }
        return done;
    }

    bool Truncate(int64_t length) override {
        return ftruncate(fd_, static_cast<off_t>(length)) == 0;
    }

    int64_t Length() override {
        struct stat st;
        if (fstat(fd_, &st) != 0) return -1;
        return static_cast<int64_t>(st.st_size);
    }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<FileBacking> OpenSystemFile(const char* fileName, const OpenMode& mode,
                                            uint32_t permission, FileIdentity* identity,
                                            FileStamp* stamp) {
    CountSystemOpen();
    int fd;
    do {
        fd = open(fileName, SystemFlags(mode), CreationMode(permission));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // Only regular files hold pictures; a directory or a device is refused at once.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    StampOf(st, identity, stamp);
    std::unique_ptr<FileBacking> file(new (std::nothrow) SystemFile(fd));
    if (file == nullptr) close(fd);
    return file;
}

bool StampSystemFile(const char* fileName, FileIdentity* identity, FileStamp* stamp) {
    struct stat st;
    if (stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    StampOf(st, identity, stamp);
    return true;
}

bool KeepsClosedFiles() {
    return true;
}

}  // namespace qkernel
#endif
