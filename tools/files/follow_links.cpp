/*
 * Walks a chain of symbolic links one hop at a time, looking at each path with lstat, which does
 * not follow the link itself, until a path is no link or cannot be looked at.
 */
#include "tools/files/follow_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tools/base/file_reasons.h"
#include "tools/base/shown_names.h"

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
            // A relative target counts from the folder of the link that holds it, not from the
            // working directory.
            current = FolderOf(current) + "/" + next;
        }
    }
    *error = "cannot follow the link " + path + ": too many levels of links";
    return false;
}
