#include "tools/edit_target.h"

#include <filesystem>

const char* const kInPlaceText =
    "  --in-place    change the file itself instead of a copy renamed over it when complete:\n"
    "                needs no room for a second copy, but a failure or an interruption can\n"
    "                leave pages changed or unreadable\n";

bool EditTarget::Begin(const std::string& path, bool inPlace, std::string* error) {
    path_ = path;
    inPlace_ = inPlace;
    if (inPlace) return true;
    // Editing through a symbolic link edits the file it names: the copy goes beside that file
    // and replaces it, and the link stays a link.
    std::error_code ec;
    std::string real = path;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (ec) {
            *error = "cannot follow the link: " + ec.message();
            return false;
        }
        real = target.string();
    }
    if (staged_.Begin(real, error, real)) return true;
    *error += " (--in-place edits the file itself, without a copy)";
    return false;
}

bool EditTarget::Commit(std::string* error) {
    if (inPlace_) return true;
    return staged_.Commit(error);
}
