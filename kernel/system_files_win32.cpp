// Files of Windows, through the C runtime's descriptors. The runtime keeps one position per
// descriptor, so a positioned transfer is a seek and a transfer; that is enough, as the handles of
// one file are used by one thread at a time.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

#include "host/kernel.h"
#include "kernel/file_backing.h"

namespace qkernel {
namespace {

// The runtime transfers at most INT_MAX bytes a call.
constexpr uint64_t kLargestTransfer = 1u << 30;

// The permission of a created file: the write permission also grants reading, as the host's
// files are always readable; without it the file is made read-only.
int CreationMode(uint32_t permission) {
    if (permission & KERNEL_PERMISSION_WRITE) return _S_IREAD | _S_IWRITE;
    return _S_IREAD;
}

int SystemFlags(const OpenMode& mode) {
    int flags = mode.writable ? _O_RDWR : _O_RDONLY;
    if (mode.create) flags |= _O_CREAT | _O_TRUNC;
    // Binary: the runtime would otherwise turn CR LF into LF and stop reading at byte 26.
    return flags | _O_BINARY | _O_NOINHERIT;
}

class SystemFile final : public FileBacking {
  public:
    explicit SystemFile(int fd) : fd_(fd) {}
    ~SystemFile() override { _close(fd_); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    int64_t ReadAt(uint8_t* destination, uint64_t count, int64_t at) override {
        if (_lseeki64(fd_, at, SEEK_SET) != at) return -1;
        uint64_t done = 0;
        while (done < count) {
            const unsigned part = static_cast<unsigned>(std::min(count - done, kLargestTransfer));
            const int r = _read(fd_, destination + done, part);
            if (r < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
            if (r == 0) break;
            done += static_cast<uint64_t>(r);
        }
        return static_cast<int64_t>(done);
    }

    uint64_t WriteAt(const uint8_t* source, uint64_t count, int64_t at) override {
        if (_lseeki64(fd_, at, SEEK_SET) != at) return 0;
        uint64_t done = 0;
        while (done < count) {
            const unsigned part = static_cast<unsigned>(std::min(count - done, kLargestTransfer));
            const int r = _write(fd_, source + done, part);
            if (r <= 0) break;
            done += static_cast<uint64_t>(r);
        }
        return done;
    }

    bool Truncate(int64_t length) override { return _chsize_s(fd_, length) == 0; }

    int64_t Length() override { return _filelengthi64(fd_); }

  private:
    int fd_;
};

// NTFS may write a file's last-write time late and FAT keeps it to two seconds: a stamp is
// trusted only when the file has not been written for longer than that.
constexpr int64_t kSettleNanoseconds = 2100 * 1000 * 1000LL;
constexpr int64_t kNanosecondsPerTick = 100;  // FILETIME counts 100 ns

int64_t Nanoseconds(const FILETIME& t) {
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks) * kNanosecondsPerTick;
}

// The volume and the file's index on it name one file whatever path reached it.
bool IdentityOf(HANDLE handle, FileIdentity* identity, FileStamp* stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp->size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp->modified = Nanoseconds(info.ftLastWriteTime);
    stamp->changed = stamp->modified;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    stamp->settled = Nanoseconds(now) - stamp->modified >= kSettleNanoseconds;
    return true;
}

}  // namespace

std::unique_ptr<FileBacking> OpenSystemFile(const char* fileName, const OpenMode& mode,
                                            uint32_t permission, FileIdentity* identity,
                                            FileStamp* stamp) {
    CountSystemOpen();
    int fd = -1;
    if (_sopen_s(&fd, fileName, SystemFlags(mode), _SH_DENYNO, CreationMode(permission)) != 0) {
        return nullptr;
    }
    // Only regular files hold pictures; a device (NUL, CON) is refused at once.
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG ||
        !IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), identity, stamp)) {
        _close(fd);
        return nullptr;
    }
    std::unique_ptr<FileBacking> file(new (std::nothrow) SystemFile(fd));
    if (file == nullptr) _close(fd);
    return file;
}

bool StampSystemFile(const char* fileName, FileIdentity* identity, FileStamp* stamp) {
    const HANDLE handle = CreateFileA(fileName, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileType(handle) == FILE_TYPE_DISK && IdentityOf(handle, identity, stamp);
    CloseHandle(handle);
    return known;
}

bool KeepsClosedFiles() {
    return false;
}

}  // namespace qkernel
#endif
