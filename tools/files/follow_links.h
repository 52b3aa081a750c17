// Symbolic links followed to the file they name, so that an output replaces that file and the
// link stays a link.
#pragma once

#include <string>

// The file a chain of symbolic links ends at (the path itself when it is no link); the last
// link's target may not exist yet. False with `error` for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string* target, std::string* error);
