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
                                            uint32_t permission, FileIdentity* identity) {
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
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    std::unique_ptr<FileBacking> file(new (std::nothrow) SystemFile(fd));
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace qkernel
#endif
