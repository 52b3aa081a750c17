/*
 * Takes an output from its name to its finished place. Prepare looks at what the destination is
 * and picks one of three modes. Begin or BeginNew then sets temp_, the name the caller writes to,
 * and Commit puts the result in place by renaming it, copying it out, or doing nothing when the
 * writes went straight to the target. Until a commit by rename, the destructor owns the temporary
 * file and its folder and removes them, while the signal clean-up knows the same names. Commit
 * belongs after the caller has finished writing, because it opens or renames the file by name.
 */
#include "tools/files/staged_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "tools/base/file_reasons.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/files/file_copy.h"
#include "tools/files/follow_links.h"
#include "tools/files/signal_cleanup.h"

namespace {

// Standard output, a device or a FIFO opened for writing only, or a socket connected to.
int OpenForWriting(const std::string& target, bool standardOutput, bool socketFile,
                   std::string* error) {
    // This descriptor belongs to the process, so Commit must not close it as it closes the others.
    if (standardOutput) return STDOUT_FILENO;
    if (socketFile) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its closing zero: on Linux, where sun_path has 108 bytes, 107
        // characters fit and 108 are refused. The memcpy below relies on this check.
        if (fd < 0 || target.size() >= sizeof(address.sun_path)) {
            if (fd >= 0) close(fd);
            *error = "cannot connect to the socket " + target;
            return -1;
        }
        std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
        // The message is built before close, which could change errno.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            *error = SystemError("cannot connect to the socket " + target);
            close(fd);
            return -1;
        }
        return fd;
    }
    int fd = -1;
    // Opening a FIFO for writing waits for a reader, and a signal may interrupt that wait, so
    // EINTR means trying again. O_NOCTTY keeps a terminal device from becoming the controlling
    // terminal.
    do {
        fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) *error = SystemError("cannot open " + target + " for writing");
    return fd;
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what lets other files link to this one.
const char* const kTerminalOutput =
    "standard output is a terminal; redirect it to a file or a pipe (> out, | command)";

StagedFile::~StagedFile() {
    // In kThrough mode temp_ is the device or FIFO itself and must not be unlinked. The file goes
    // before the folder, since rmdir removes only an empty one.
    if (!temp_.empty() && !committed_ && mode_ != Mode::kThrough) unlink(temp_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    if (!temp_.empty()) UnregisterTemporary(temp_);
}

// Chooses how the output is written. `needsFile`: the writer must have a file of its own
// (it creates it, seeks in it or reads it back), so a device or a FIFO gets a copy.
bool StagedFile::Prepare(const std::string& destination, bool needsFile, std::string* error) {
    InstallSignalCleanup();
    destination_ = destination;
    if (IsStandardStream(destination)) {
        if (isatty(STDOUT_FILENO)) {
            *error = kTerminalOutput;
            return false;
        }
        // target_ stays empty here; Commit recognises standard output from destination_ instead.
        mode_ = Mode::kSpool;
        return true;
    }
    // Through links: /dev/stdout, say, ends at a pipe or a terminal, which is written to, or
    // at a regular file, which is replaced.
    struct stat info {};
    if (stat(destination.c_str(), &info) != 0) {
        // A new file, made where the last link of a chain points.
        mode_ = Mode::kReplace;
        return FollowLinks(destination, &target_, error);
    }
    if (S_ISREG(info.st_mode)) {
        char* real = realpath(destination.c_str(), nullptr);
        if (real == nullptr) {
            *error = SystemError("cannot follow " + destination);
            return false;
        }
        target_ = real;
        std::free(real);
        mode_ = Mode::kReplace;
        // Remembered for Commit, which notes a replaced file even if it has vanished by then.
        existed_ = true;
        return true;
    }
    target_ = destination;
    if (S_ISDIR(info.st_mode)) {
        *error = "is a directory";
        return false;
    }
    if (edit_) {
        *error = "is not a regular file; an edit needs one";
        return false;
    }
    // A socket is not in this list, so it is always spooled: open() cannot open one, and Commit
    // connects to it instead.
    const bool direct = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode);
    mode_ = direct && !needsFile ? Mode::kThrough : Mode::kSpool;
    return true;
}

bool StagedFile::BeginNew(const std::string& destination, std::string* error) {
    // Asking for a file of its own rules out kThrough, so only kReplace and kSpool are left below.
    if (!Prepare(destination, true, error)) return false;
    const bool beside = mode_ == Mode::kReplace;
    const std::string folder = beside ? FolderOf(target_) : TempFolder();
    const std::string base = beside ? BaseOf(target_) : std::string("output");
    std::string pattern = folder + "/." + base + ".flic-XXXXXX";
    // mkdtemp writes the chosen letters over the six X in place, so it needs a writable buffer
    // ending in zero. For out.flc the result is a folder .out.flc.flic-XXXXXX, with temp_ naming
    // out.flc inside it.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error = SystemError("cannot create a temporary folder in " + folder);
        return false;
    }
    folder_ = name.data();
    temp_ = folder_ + "/" + base;
    RegisterTemporary(temp_, folder_);
    return true;
}

bool StagedFile::Begin(const std::string& destination, std::string* error,
                       const std::string& copyOf) {
    // Set before Prepare, which refuses anything but a regular file for an edit.
    edit_ = !copyOf.empty();
    if (!Prepare(destination, false, error)) return false;
    if (mode_ == Mode::kThrough) {
        temp_ = target_;
        return true;
    }
    const bool beside = mode_ == Mode::kReplace;
    const std::string folder = beside ? FolderOf(target_) : TempFolder();
    std::string pattern =
        folder + "/." + (beside ? BaseOf(target_) : std::string("output")) + ".flic-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = SystemError("cannot create a temporary file in " + folder);
        return false;
    }
    temp_ = name.data();
    RegisterTemporary(temp_, "");
    // mkstemp makes the file private; a new output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool ok = true;
    if (!copyOf.empty()) ok = CopyInto(fd, copyOf, error);
    // close can report a write that failed late. Its error is used only when the copy succeeded,
    // so that the first reason is kept.
    if (close(fd) != 0 && ok) {
        *error = SystemError("cannot write " + temp_);
        ok = false;
    }
    return ok;
}

bool StagedFile::Commit(std::string* error, Flush flush) {
    if (mode_ == Mode::kThrough) {
        committed_ = true;
        return true;
    }
    if (mode_ == Mode::kSpool) {
        const int from = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (from < 0) {
            *error = SystemError("cannot read " + temp_);
            return false;
        }
        struct stat info {};
        // Prepare does not keep the kind of file, so it is asked again; info is read only after
        // stat has succeeded.
        const bool socketFile = !IsStandardStream(destination_) &&
                                stat(target_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        const int to = OpenForWriting(target_, IsStandardStream(destination_), socketFile, error);
        if (to < 0) {
            close(from);
            return false;
        }
        // CopyFd's message names what failed with its own reason.
        const bool ok =
            CopyFd(to, from, temp_, error, UINT64_MAX, nullptr, ShownOutput(destination_));
        close(from);
        // close stands before the test of ok, so the descriptor is closed after a failed copy too,
        // and the message from CopyFd is then left alone.
        if (to != STDOUT_FILENO && close(to) != 0 && ok) {
            *error = SystemError("cannot write " + ShownOutput(destination_));
            return false;
        }
        return ok;  // the destructor removes the copy
    }
    if (flush == Flush::kDurable) {
        // The data is flushed before the rename; otherwise a power cut could leave the new name on
        // a file whose contents never reached the disk.
        const int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) {
            *error = SystemError("cannot flush " + temp_ + " to disk");
            if (fd >= 0) close(fd);
            return false;
        }
        close(fd);
    }
    // A file that appeared in the meantime under the name is replaced like one that was there.
    struct stat before {};
    // Asked before the rename, since afterwards the name exists in either case.
    const bool replacing = existed_ || stat(target_.c_str(), &before) == 0;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = SystemError("cannot rename " + temp_ + " to " + target_);
        return false;
    }
    // The temporary name is gone now, so the destructor must not unlink it, and the signal handler
    // no longer needs it.
    committed_ = true;
    UnregisterTemporary(temp_);
    if (!folder_.empty()) {
        // The rename has emptied the private folder. Clearing the name keeps the destructor from
        // removing it a second time.
        rmdir(folder_.c_str());
        folder_.clear();
    }
    if (replacing && !edit_) Note("replaced the existing " + destination_);
    if (flush == Flush::kNone) return true;
    // The rename is a change to the folder, so the folder is flushed as well for the new name to
    // last.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
