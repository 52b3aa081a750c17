// The names the tool's messages give files and streams, and the parts of a path they name.
#pragma once

#include <string>

// True for "-", the name of standard input and output.
bool IsStandardStream(const std::string& name);

// The name messages give a file: "standard input" for the copy of it, "standard output" for
// "-" written, otherwise the path.
std::string ShownName(const std::string& path);
std::string ShownOutput(const std::string& path);
// From now on messages call the file at `path` `shown` (the copy of an input by its input's
// name).
void SetShownName(const std::string& path, const std::string& shown);

// The folder a path names a file in ("." for a bare name, "/" at the root) and its last part.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);
