/*
 * Turns a failed open, read or write into a short phrase for the user by asking the system again
 * about the path. All system errors go through one table, so the same error reads alike wherever
 * it is met. The other half reads the start of a file as a FLIC header, to say what is wrong with
 * it or to tell whether it is a FLIC at all. Functions that return text give an empty string when
 * they find no reason, so a caller needs wording of its own for that case.
 */
#include "tools/base/file_reasons.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "container/deep_colour.h"
#include "container/layouts.h"
#include "container/validate.h"
#include "host/limits.h"

namespace {

std::string ErrnoReason(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EISDIR:
            return "is a directory";
        case ENOTDIR:
            return "a folder on the path is not a directory";
        case ENOSPC:
            return "no space left on the device";
        case EDQUOT:
            return "disk quota exceeded";
        case EFBIG:
            return "file too large";
        case ENAMETOOLONG:
            return "file name too long";
        case ELOOP:
            return "too many symbolic links";
        case EROFS:
            return "read-only file system";
        default:
            return std::strerror(error);
    }
}

// False means only that the file could not be opened. A short file still gives true, with the
// bytes read in `got`, and the rest of `header` is left as it was, so callers must look at `got`
// or clear the header first.
bool ReadHeader(const std::string& path, FlicHeader* header, size_t* got) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    *got = std::fread(header, 1, sizeof(*header), file);
    std::fclose(file);
    return true;
}

}  // namespace

std::string NoSpaceReason(const std::string& path) {
    // A write fails when the last block is taken; what little may be left then is less than
    // one of the module's writes.
    constexpr uint64_t kFullBelowBytes = 64 * 1024;
    struct statvfs info {};
    // The path may not exist yet, in which case the folder that would hold it is asked.
    if (statvfs(path.c_str(), &info) != 0) {
        const size_t slash = path.rfind('/');
        // The slash is kept so that "/out.flc" gives "/" and not an empty path.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        if (statvfs(folder.c_str(), &info) != 0) return "";
    }
    // The cast comes first so that the product is made in 64 bits. With blocks of 4096 bytes, 15
    // free ones are 61440 bytes and count as full, while 16 are exactly 65536 and do not.
    const uint64_t free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return free < kFullBelowBytes ? ErrnoReason(ENOSPC) : "";
}

std::string SystemReason(int error) {
    return ErrnoReason(error);
}

std::string OpenFailureReason(const std::string& path, bool forWriting) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT && forWriting) {
            // A new file: the folder it goes into decides.
            const size_t slash = path.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            if (access(folder.c_str(), W_OK) != 0) return "cannot create it: " + ErrnoReason(errno);
            return "";
        }
        return ErrnoReason(errno);
    }
    // Tested before access(), which a directory can pass.
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (access(path.c_str(), forWriting ? R_OK | W_OK : R_OK) != 0) return ErrnoReason(errno);
    return "";
}

std::string HeaderRefusal(const std::string& path) {
    // Cleared so that the fields a short file does not reach are zero and not indeterminate.
    FlicHeader header{};
    size_t got = 0;
    if (!ReadHeader(path, &header, &got)) return "";
    char text[kHeaderProblemTextSize];
    DescribeHeaderProblem(header, got, text);
    return text;
}

bool ReadFlicHeader(const std::string& path, FlicHeader* header) {
    size_t got = 0;
    // When this returns false for a short file, `header` may already be partly overwritten and
    // must not be used.
    return ReadHeader(path, header, &got) && got == kFlicHeaderSize;
}

bool IsFlicFile(const std::string& path) {
    // Only a regular file is looked into: opening a FIFO for reading would wait for a writer.
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false and no exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    FlicHeader header{};
    size_t got = 0;
    if (!ReadHeader(path, &header, &got)) return false;
    // The file need only reach the end of the type field, so a truncated FLIC still counts as one
    // here, though ReadFlicHeader refuses it.
    return got >= offsetof(FlicHeader, type) + sizeof(header.type) &&
           (header.type == FLIC_TYPE_FLC || header.type == FLIC_TYPE_FLI);
}

// Call it straight after the failed call, since later calls may overwrite errno.
std::string SystemError(const std::string& what) {
    return what + ": " + SystemReason(errno);
}
