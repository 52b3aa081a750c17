/*
 * Builds an output under a temporary name beside its destination and renames it into place, so the
 * destination is either untouched or complete. Begin or BeginNew picks the name, the caller writes
 * there, and Commit does the rename; the destructor removes what was not committed. Each temporary
 * path is also entered in a process-wide table, from which a signal handler removes the files when
 * the process is interrupted.
 */
#include "tools/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/file_reasons.h"

namespace {

// The temporary files alive now, kept where a signal handler can reach them without
// allocating: fixed slots of fixed size.
constexpr int kSlots = 4;
constexpr size_t kSlotBytes = 4096;
char slots[kSlots][kSlotBytes];
char folderSlots[kSlots][kSlotBytes];  // empty, or the private folder holding the file
// The flag alone decides whether a slot counts; the text in a free slot is stale.
volatile sig_atomic_t slotUsed[kSlots];

// Uses only calls allowed inside a signal handler. The file goes before its folder, since rmdir
// needs an empty one. With the default action restored, the raised signal ends the process, so its
// parent sees a death by signal and not a normal exit.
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
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void Register(const std::string& path, const std::string& folder) {
    // A path that is too long, or that finds no free slot, is left out without an error. The
    // destructor still removes such a file; only the signal handler does not know it.
    if (path.size() >= kSlotBytes || folder.size() >= kSlotBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(slots[i], path.c_str(), path.size() + 1);
        std::memcpy(folderSlots[i], folder.c_str(), folder.size() + 1);
        // Set last, because a signal may arrive between any two lines and must not find a
        // half-written path marked as used.
        slotUsed[i] = 1;
        return;
    }
}

void Unregister(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i] && path == slots[i]) slotUsed[i] = 0;
    }
}

// `out/a.webp` gives `out`, `a.webp` gives `.`, and `/a.webp` gives `/`.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemError(const std::string& what) {
    return what + ": " + SystemReason(errno);
}

// write may take only part of the data, so the loop goes on from where it stopped. An interrupted
// call is repeated; a result of 0 counts as failure, which avoids looping for ever.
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

bool CopyInto(int to, const std::string& from, std::string* error) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        *error = SystemError("cannot read " + from);
        return false;
    }
    struct stat info {};
    if (fstat(source, &info) != 0) {
        *error = SystemError("cannot read " + from);
        // Closed only after the message is built, as close may change errno.
        close(source);
        return false;
    }
    // The copy takes over the permissions of the source, replacing those Begin has just set.
    fchmod(to, info.st_mode & 07777);
    // The copy is the file as it was when the copy began: a file that grows or shrinks meanwhile
    // (another program writing it) makes the copy fail rather than an edit of a mix.
    const uint64_t expected = static_cast<uint64_t>(info.st_size);
    uint64_t copied = 0;
    std::vector<uint8_t> buffer(1 << 20);
    bool ok = true;
    // Reads to the end of the file and not just to the expected size, so growth shows as well:
    // 1000 bytes expected and 1200 read makes the copy fail.
    for (;;) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = SystemError("cannot read " + from);
            ok = false;
            break;
        }
        if (n == 0) break;
        copied += static_cast<uint64_t>(n);
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) {
            *error = SystemError("cannot copy " + from + " for the edit");
            ok = false;
            break;
        }
    }
    close(source);
    if (ok && copied != expected) {
        *error = "changed while it was copied for the edit (" + std::to_string(copied) + " of " +
                 std::to_string(expected) + " bytes read); not edited";
        ok = false;
    }
    return ok;
}

}  // namespace

// Unregisters last, so a signal during the removal still finds the file in the table. After a
// Commit the folder name is already cleared and only the file name is left to unregister.
StagedFile::~StagedFile() {
    if (!temp_.empty() && !committed_) unlink(temp_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
    if (!temp_.empty()) Unregister(temp_);
}

// For a writer that creates the file itself: only a private folder is made, and the file inside
// has the destination's own name. `out/a.webp` is staged as `a.webp` in a folder
// `out/.a.webp.flic-` plus six random characters.
bool StagedFile::BeginNew(const std::string& destination, std::string* error) {
    InstallHandlersOnce();
    destination_ = destination;
    std::string pattern = FolderOf(destination) + "/." + BaseOf(destination) + ".flic-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error = SystemError("cannot create a temporary folder in " + FolderOf(destination));
        return false;
    }
    folder_ = name.data();
    temp_ = folder_ + "/" + BaseOf(destination);
    Register(temp_, folder_);
    return true;
}

bool StagedFile::Begin(const std::string& destination, std::string* error,
                       const std::string& copyOf) {
    InstallHandlersOnce();
    destination_ = destination;
    std::string pattern = FolderOf(destination) + "/." + BaseOf(destination) + ".flic-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = SystemError("cannot create a temporary file in " + FolderOf(destination));
        return false;
    }
    // Recorded before any later step can fail, so the destructor removes the file when Begin
    // returns false.
    temp_ = name.data();
    Register(temp_, "");
    // mkstemp makes the file private; a new output gets the usual permissions.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old value is put back at once. With a mask
    // of 022 the file gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool ok = true;
    if (!copyOf.empty()) ok = CopyInto(fd, copyOf, error);
    // Some write errors appear only at close. An earlier error keeps its own message.
    if (close(fd) != 0 && ok) {
        *error = SystemError("cannot write " + temp_);
        ok = false;
    }
    return ok;
}

bool StagedFile::Commit(std::string* error, Flush flush) {
    // The data reaches the disk before the rename, or a crash could leave the final name on an
    // incomplete file. The caller must have finished its writes by now.
    if (flush == Flush::kDurable) {
        const int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) {
            *error = SystemError("cannot flush " + temp_ + " to disk");
            if (fd >= 0) close(fd);
            return false;
        }
        close(fd);
    }
    if (rename(temp_.c_str(), destination_.c_str()) != 0) {
        *error = SystemError("cannot rename " + temp_ + " to " + destination_);
        return false;
    }
    committed_ = true;
    Unregister(temp_);
    if (!folder_.empty()) {
        // Possible only now that the rename has emptied the folder.
        rmdir(folder_.c_str());
        folder_.clear();
    }
    if (flush == Flush::kNone) return true;
    // Flushing the folder makes the rename itself last through a crash. A failure here is ignored,
    // as the file is already in place under its final name.
    const int folder = open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
