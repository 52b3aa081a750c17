// System files on Windows, through the C runtime's descriptors. The runtime keeps one position
// per descriptor, so a positioned transfer is a seek and a transfer; a kernel file is used by one
// caller at a time.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/system_file.h"

namespace qkernel {
namespace {

// The runtime transfers at most INT_MAX bytes a call.
constexpr uint64_t kLargestTransfer = 1u << 30;

bool SeekTo(int fd, int64_t at) {
    return _lseeki64(fd, at, SEEK_SET) == at;
}

}  // namespace

int SystemOpen(const char* fileName, SystemAccess access, bool writablePermission) {
    int flags = _O_RDONLY;
    if (access == SystemAccess::kReadWrite) flags = _O_RDWR;
    if (access == SystemAccess::kCreate) flags = _O_RDWR | _O_CREAT | _O_TRUNC;
    // Binary: the runtime would otherwise turn CR LF into LF and stop at byte 26.
    flags |= _O_BINARY | _O_NOINHERIT;
    const int mode = writablePermission ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    int fd = -1;
    if (_sopen_s(&fd, fileName, flags, _SH_DENYNO, mode) != 0) return -1;
    // Only regular files hold pictures; a device is refused at once.
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    return fd;
}

void SystemClose(int fd) {
    _close(fd);
}

int64_t SystemReadAt(int fd, uint8_t* destination, uint64_t count, int64_t at) {
    if (!SeekTo(fd, at)) return -1;
    uint64_t done = 0;
    while (done < count) {
        const unsigned part = static_cast<unsigned>(std::min(count - done, kLargestTransfer));
        const int r = _read(fd, destination + done, part);
        if (r < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (r == 0) break;
        done += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(done);
}

uint64_t SystemWriteAt(int fd, const uint8_t* source, uint64_t count, int64_t at) {
    if (!SeekTo(fd, at)) return 0;
    uint64_t done = 0;
    while (done < count) {
        const unsigned part = static_cast<unsigned>(std::min(count - done, kLargestTransfer));
        const int r = _write(fd, source + done, part);
        if (r <= 0) break;
        done += static_cast<uint64_t>(r);
    }
    return done;
}

bool SystemTruncate(int fd, int64_t length) {
    return _chsize_s(fd, length) == 0;
}

int64_t SystemLength(int fd) {
    return _filelengthi64(fd);
}

}  // namespace qkernel
#endif
