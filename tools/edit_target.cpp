#include "tools/edit_target.h"

const char* const kInPlaceText =
    "  --in-place    change the file itself instead of a copy renamed over it when complete:\n"
    "                needs no room for a second copy, but a failure or an interruption can\n"
    "                leave pages changed or unreadable\n";

bool EditTarget::Begin(const std::string& path, bool inPlace, std::string* error) {
    path_ = path;
    inPlace_ = inPlace;
    if (inPlace) return true;
    return staged_.Begin(path, error, path);
}

bool EditTarget::Commit(std::string* error) {
    if (inPlace_) return true;
    return staged_.Commit(error);
}
