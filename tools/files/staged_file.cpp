#include "tools/files/staged_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/cli/report.h"
#include "tools/cli/shown_names.h"
#include "tools/files/file_reasons.h"

namespace {

// The temporary files alive now, kept where a signal handler can reach them without
// allocating: fixed slots of fixed size.
constexpr int kSlots = 4;
constexpr size_t kSlotBytes = 4096;
char slots[kSlots][kSlotBytes];
char folderSlots[kSlots][kSlotBytes];  // empty, or the private folder holding the file
volatile sig_atomic_t slotUsed[kSlots];

void RemoveAndReraise(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (!slotUsed[i]) continue;
        unlink(slots[i]);
        if (folderSlots[i][0] != '\0') rmdir(folderSlots[i]);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallHandlersOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Past a file size limit a write is to fail and be reported, not to end the process
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of standard output that goes away (SIGPIPE) ends the tool the same way.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void Register(const std::string& path, const std::string& folder) {
    if (path.size() >= kSlotBytes || folder.size() >= kSlotBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(slots[i], path.c_str(), path.size() + 1);
        std::memcpy(folderSlots[i], folder.c_str(), folder.size() + 1);
        slotUsed[i] = 1;
        return;
    }
}

void Unregister(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i] && path == slots[i]) slotUsed[i] = 0;
    }
}

std::string SystemError(const std::string& what) {
    return what + ": " + SystemReason(errno);
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left to read of `from` to `to`, at most `limit` bytes; `name` names the
// source in messages.
// `copiedOut`, when given, receives the number of bytes copied.
bool CopyFd(int to, int from, const std::string& name, std::string* error,
            uint64_t limit = UINT64_MAX, uint64_t* copiedOut = nullptr) {
    std::vector<uint8_t> buffer(1 << 20);
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = SystemError("cannot read " + name);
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
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) {
            *error = SystemError("cannot write the copy of " + name);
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
    bool ok = CopyFd(to, source, from, error, UINT64_MAX, &copied);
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

// The file a chain of symbolic links ends at (the path itself when it is no link); the last
// link's target may not exist yet. False with `error` for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string* target, std::string* error) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return true;
        }
        std::vector<char> buffer(4096);
        const ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) {
            *error = SystemError("cannot follow the link " + current);
            return false;
        }
        const std::string next(buffer.data(), static_cast<size_t>(n));
        if (!next.empty() && next[0] == '/') {
            current = next;
        } else {
            current = FolderOf(current) + "/" + next;
        }
    }
    *error = "cannot follow the link " + path + ": too many levels of links";
    return false;
}

// Standard output, a device or a FIFO opened for writing only, or a socket connected to.
int OpenForWriting(const std::string& target, bool standardOutput, bool socketFile,
                   std::string* error) {
    if (standardOutput) return STDOUT_FILENO;
    if (socketFile) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || target.size() >= sizeof(address.sun_path)) {
            if (fd >= 0) close(fd);
            *error = "cannot connect to the socket " + target;
            return -1;
        }
        std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            *error = SystemError("cannot connect to the socket " + target);
            close(fd);
            return -1;
        }
        return fd;
    }
    int fd = -1;
    do {
        fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) *error = SystemError("cannot open " + target + " for writing");
    return fd;
}

// Copies of inputs that cannot be opened by name more than once (standard input, a FIFO or
// a pipe named as /dev/fd/N, a device), removed when the tool ends.
struct InputCopy {
    std::string shown;  // "standard input", or the name given
    std::string path;
    std::string folder;
};
struct InputCopies {
    std::vector<InputCopy> copies;
    ~InputCopies() {
        for (const InputCopy& c : copies) {
            unlink(c.path.c_str());
            rmdir(c.folder.c_str());
            Unregister(c.path);
        }
    }
};
InputCopies inputCopies;

// Copies what `fd` gives into a new file in $TMPDIR, named in messages as `shown`.
bool CopyInput(int fd, const std::string& shown, std::string* path, std::string* error) {
    InstallHandlersOnce();
    std::string pattern = TempFolder() + "/flic-stdin-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        *error = SystemError("cannot create a temporary folder in " + TempFolder() +
                             " for a copy of " + shown);
        return false;
    }
    InputCopy copy{shown, std::string(folder.data()) + "/input", folder.data()};
    const int to = open(copy.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        *error = SystemError("cannot create a copy of " + shown + " in " + copy.folder);
        rmdir(copy.folder.c_str());
        return false;
    }
    inputCopies.copies.push_back(copy);
    SetShownName(copy.path, shown);
    Register(copy.path, copy.folder);
    // A FLIC file's size is a 32-bit field: an endless source stops there.
    const bool ok = CopyFd(to, fd, shown, error, UINT32_MAX);
    if (close(to) != 0 && ok) {
        *error = SystemError("cannot write the copy of " + shown);
        return false;
    }
    *path = copy.path;
    return ok;
}

}  // namespace

const char* const kTerminalOutput =
    "standard output is a terminal; redirect it to a file or a pipe (> out, | command)";

bool InputFile(const std::string& name, std::string* path, std::string* error) {
    const bool standard = IsStandardStream(name);
    const std::string shown = standard ? "standard input" : name;
    for (const InputCopy& c : inputCopies.copies) {
        if (c.shown == shown) {
            *path = c.path;
            return true;
        }
    }
    if (standard) {
        // Nobody types an animation: a terminal would only leave the tool waiting.
        if (isatty(STDIN_FILENO)) {
            *error = "standard input is a terminal; redirect a file to it (< anim.flc, | command)";
            return false;
        }
        return CopyInput(STDIN_FILENO, shown, path, error);
    }
    // A FIFO or a pipe named /dev/fd/N (from <(command)) gives its bytes once. (A device is
    // left to the module, which refuses it: /dev/zero would never end.)
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        *path = name;
        return true;
    }
    int fd = -1;
    do {
        fd = open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *path = name;  // the module's own open then says why
        return true;
    }
    const bool ok = CopyInput(fd, shown, path, error);
    close(fd);
    return ok;
}

StagedFile::~StagedFile() {
    if (!temp_.empty() && !committed_ && mode_ != Mode::kThrough) unlink(temp_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    if (!temp_.empty()) Unregister(temp_);
}

// Chooses how the output is written. `needsFile`: the writer must have a file of its own
// (it creates it, seeks in it or reads it back), so a device or a FIFO gets a copy.
bool StagedFile::Prepare(const std::string& destination, bool needsFile, std::string* error) {
    InstallHandlersOnce();
    destination_ = destination;
    if (IsStandardStream(destination)) {
        if (isatty(STDOUT_FILENO)) {
            *error = kTerminalOutput;
            return false;
        }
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
    const bool direct = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode);
    mode_ = direct && !needsFile ? Mode::kThrough : Mode::kSpool;
    return true;
}

bool StagedFile::BeginNew(const std::string& destination, std::string* error) {
    if (!Prepare(destination, true, error)) return false;
    const bool beside = mode_ == Mode::kReplace;
    const std::string folder = beside ? FolderOf(target_) : TempFolder();
    const std::string base = beside ? BaseOf(target_) : std::string("output");
    std::string pattern = folder + "/." + base + ".flic-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error = SystemError("cannot create a temporary folder in " + folder);
        return false;
    }
    folder_ = name.data();
    temp_ = folder_ + "/" + base;
    Register(temp_, folder_);
    return true;
}

bool StagedFile::Begin(const std::string& destination, std::string* error,
                       const std::string& copyOf) {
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
    Register(temp_, "");
    // mkstemp makes the file private; a new output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool ok = true;
    if (!copyOf.empty()) ok = CopyInto(fd, copyOf, error);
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
        const bool socketFile = !IsStandardStream(destination_) &&
                                stat(target_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        const int to = OpenForWriting(target_, IsStandardStream(destination_), socketFile, error);
        if (to < 0) {
            close(from);
            return false;
        }
        const bool ok = CopyFd(to, from, temp_, error);
        close(from);
        if (to != STDOUT_FILENO && close(to) != 0 && ok) {
            *error = SystemError("cannot write " + ShownOutput(destination_));
            return false;
        }
        if (!ok) {
            *error = SystemError("cannot write " + ShownOutput(destination_));
            return false;
        }
        return true;  // the destructor removes the copy
    }
    if (flush == Flush::kDurable) {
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
    const bool replacing = existed_ || stat(target_.c_str(), &before) == 0;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = SystemError("cannot rename " + temp_ + " to " + target_);
        return false;
    }
    committed_ = true;
    Unregister(temp_);
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
        folder_.clear();
    }
    if (replacing && !edit_) Note("replaced the existing " + destination_);
    if (flush == Flush::kNone) return true;
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
