#include "tools/hosting/edit_target.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tools/base/file_reasons.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/files/output_paths.h"
#include "tools/hosting/record_walk.h"

const char* const kInPlaceText =
    "  --in-place    change the file itself instead of a copy renamed over it when complete:\n"
    "                needs no room for a second copy, but a failure or an interruption can\n"
    "                leave pages changed or unreadable\n";

namespace {

constexpr const char* kCopyMarker = ".flic-";
constexpr size_t kCopySuffixLength = 6;  // mkstemp's XXXXXX

}  // namespace

std::vector<std::string> LeftoverCopies(const std::string& path) {
    std::vector<std::string> found;
    const std::string folder = FolderOf(path);
    // Built in steps: GCC 12 at -O3 warns falsely about "." + std::string (-Wrestrict).
    std::string prefix = ".";
    prefix += BaseOf(path);
    prefix += kCopyMarker;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kCopySuffixLength ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string full = folder + "/" + name;
        struct stat info {};
        if (lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(full);
    }
    closedir(dir);
    return found;
}

bool EditTarget::Lock(const std::string& path, std::string* error, Damaged damaged) {
    path_ = path;
    real_ = path;
    // Editing through a symbolic link edits the file it names: the copy goes beside that file
    // and replaces it, and the link stays a link.
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (ec) {
            *error = "cannot follow the link: " + ec.message();
            return false;
        }
        real_ = target.string();
    }
    locked_ = true;
    // A file that cannot be opened is left to the reading that follows, which says why in the
    // module's words.
    if (!lock_.Acquire(real_, FileLock::Mode::kExclusive, error)) {
        if (lock_.busy()) return false;
        error->clear();
        return true;
    }
    for (const std::string& leftover : LeftoverCopies(real_)) {
        if (unlink(leftover.c_str()) == 0) {
            Note("removed " + leftover + ", a copy left by an edit that did not finish");
        }
    }
    // What is not a FLIC file the module accepts is refused by the probe, in its own words.
    if (damaged == Damaged::kAccepted || !std::filesystem::is_regular_file(real_, ec) ||
        !IsFlicFile(real_) || !HeaderRefusal(real_).empty()) {
        return true;
    }
    const std::string damage = FrameTableDamage(real_);
    if (!damage.empty()) {
        *error = "damaged (" + damage +
                 "); not edited: 'flic check' says what is wrong, and 'flic repair' writes "
                 "what can be read into a clean file";
        return false;
    }
    return true;
}

bool EditTarget::Begin(const std::string& path, bool inPlace, std::string* error) {
    if (!locked_ && !Lock(path, error)) return false;
    inPlace_ = inPlace;
    if (inPlace) return true;
    if (staged_.Begin(real_, error, real_)) return true;
    // Only a copy that found no room (or no leave to be made) has the way out of needing none.
    for (const char* room :
         {"no space left", "quota exceeded", "file too large", "cannot create a temporary"}) {
        if (error->find(room) != std::string::npos) {
            *error += " (--in-place edits the file itself, without a copy)";
            break;
        }
    }
    return false;
}

bool EditTarget::Commit(std::string* error) {
    if (inPlace_) return true;
    return staged_.Commit(error);
}
