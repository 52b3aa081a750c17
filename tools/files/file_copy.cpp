#include "tools/files/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "tools/base/file_reasons.h"

int WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

bool CopyFd(int to, int from, const std::string& name, std::string* error, uint64_t limit,
            uint64_t* copiedOut, const std::string& written) {
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int reason = errno;
            *error = "cannot read " + name + ": " + SystemReason(reason);
            return false;
        }
        if (n == 0) {
            if (copiedOut != nullptr) *copiedOut = copied;
            return true;
        }
        copied += static_cast<uint64_t>(n);
        if (copied > limit) {
            *error = name + " gives more than " + std::to_string(limit) +
                     " bytes, more than a FLIC file can hold";
            return false;
        }
        const int reason = WriteAll(to, buffer.data(), static_cast<size_t>(n));
        if (reason != 0) {
            *error = "cannot write " + (written.empty() ? "the copy of " + name : written) + ": " +
                     SystemReason(reason);
            return false;
        }
    }
}

bool CopyInto(int to, const std::string& from, std::string* error) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        *error = SystemError("cannot read " + from);
        return false;
    }
    struct stat info {};
    if (fstat(source, &info) != 0) {
        *error = SystemError("cannot read " + from);
        close(source);
        return false;
    }
    fchmod(to, info.st_mode & 07777);
    // The copy is the file as it was when the copy began: a file that grows or shrinks meanwhile
    // (another program writing it) makes the copy fail rather than an edit of a mix.
    const uint64_t expected = static_cast<uint64_t>(info.st_size);
    uint64_t copied = 0;
    bool ok = true;
    // The system copies the bytes itself where it can (without passing them through this
    // process, or sharing them on file systems that can); where it cannot for these two files,
    // before any byte is copied, they are read and written here.
    bool copiedBySystem = true;
    for (;;) {
        const ssize_t n = copy_file_range(source, nullptr, to, nullptr, size_t{1} << 30, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
             errno == EBADF || errno == EPERM)) {
            copiedBySystem = false;
            break;
        }
        if (n < 0) {
            const int reason = errno;
            *error = "cannot copy " + from + " for the edit: " + SystemReason(reason);
            ok = false;
            break;
        }
        if (n == 0) break;
        copied += static_cast<uint64_t>(n);
    }
    if (!copiedBySystem) ok = CopyFd(to, source, from, error, UINT64_MAX, &copied);
    close(source);
    if (ok && copied != expected) {
        *error = "changed while it was copied for the edit (" + std::to_string(copied) + " of " +
                 std::to_string(expected) + " bytes read); not edited";
        ok = false;
    }
    return ok;
}

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') return "/tmp";
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
