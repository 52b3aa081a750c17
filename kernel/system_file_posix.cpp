// System files on POSIX systems.
#if !defined(_WIN32)
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/system_file.h"

namespace qkernel {

// Without O_CREAT, kRead and kReadWrite fail on a missing file. The mode matters only when the
// call creates the file; an existing one keeps its permissions.
int SystemOpen(const char* fileName, SystemAccess access, bool writablePermission) {
    int flags = O_RDONLY;
    if (access == SystemAccess::kReadWrite) flags = O_RDWR;
    if (access == SystemAccess::kCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
    // The host's files are always readable; the umask applies on top.
    const mode_t mode = writablePermission ? 0666 : 0444;
    int fd;
    do {
        fd = open(fileName, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Only regular files hold pictures; a directory or a device is refused at once.
    struct stat st;
    // Checking the descriptor rather than the name ensures that the file examined is the one
    // opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void SystemClose(int fd) {
    close(fd);
}

// pread takes an explicit offset and leaves the descriptor's own position alone. Asking for 100
// bytes at 50 of a 120-byte file gets 70, then 0 at the end, and returns 70.
int64_t SystemReadAt(int fd, uint8_t* destination, uint64_t count, int64_t at) {
    uint64_t done = 0;
    while (done < count) {
        const ssize_t r =
            pread(fd, destination + done, count - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        // Bytes already delivered outrank the error: the caller sees a short count, and -1 only
        // when nothing was read.
        if (r < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (r == 0) break;
        done += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(done);
}

uint64_t SystemWriteAt(int fd, const uint8_t* source, uint64_t count, int64_t at) {
    uint64_t done = 0;
    while (done < count) {
        const ssize_t r = pwrite(fd, source + done, count - done, static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        // Stopping on 0 as well as on an error keeps a write that makes no progress from looping
        // forever.
        if (r <= 0) break;
        done += static_cast<uint64_t>(r);
    }
    return done;
}

bool SystemTruncate(int fd, int64_t length) {
    // A length beyond the current end extends the file with zeros.
    return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

int64_t SystemLength(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace qkernel
#endif
