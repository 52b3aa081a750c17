#include "tools/files/input_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/base/file_reasons.h"
#include "tools/base/shown_names.h"
#include "tools/files/file_copy.h"
#include "tools/files/signal_cleanup.h"

namespace {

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
            UnregisterTemporary(c.path);
        }
    }
};
InputCopies inputCopies;

// Copies what `fd` gives into a new file in $TMPDIR, named in messages as `shown`.
bool CopyInput(int fd, const std::string& shown, std::string* path, std::string* error) {
    InstallSignalCleanup();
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
    RegisterTemporary(copy.path, copy.folder);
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
