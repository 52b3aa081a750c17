/*
 * Keeps a process-wide table from paths to the names messages use, and splits paths at their last
 * slash. Paths are compared as plain text, so "./a.flc" and "a.flc" are different entries.
 */
#include "tools/base/shown_names.h"

#include <map>

namespace {

std::map<std::string, std::string>& ShownNames() {
    // Built on first use, so that it is ready even for a call made during static initialisation.
    static std::map<std::string, std::string> names;
    return names;
}

}  // namespace

bool IsStandardStream(const std::string& name) {
    return name == "-";
}

std::string ShownName(const std::string& path) {
    const auto found = ShownNames().find(path);
    return found == ShownNames().end() ? path : found->second;
}

std::string ShownOutput(const std::string& path) {
    return IsStandardStream(path) ? "standard output" : path;
}

void SetShownName(const std::string& path, const std::string& shown) {
    ShownNames()[path] = shown;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a.flc" the cut below would leave an empty string.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
