// Bytes copied between open files, for the copies of inputs, of files to edit, and of outputs
// spooled to where they go; and the folder of temporary files.
#pragma once

#include <cstdint>
#include <string>

// All of `count` bytes written to `fd`, through interrupted and partial writes; 0, or the
// reason of the failed write (errno, or ENOSPC for a write that stored nothing).
int WriteAll(int fd, const uint8_t* data, size_t count);
// Copies what is left to read of `from` to `to`, at most `limit` bytes; `name` names the
// source in messages and `written` the destination ("the copy of NAME" when empty). Each
// message takes the reason of the call that failed, before anything else can change errno.
// `copiedOut`, when given, receives the number of bytes copied.
bool CopyFd(int to, int from, const std::string& name, std::string* error,
            uint64_t limit = UINT64_MAX, uint64_t* copiedOut = nullptr,
            const std::string& written = "");
// Copies the file `from` (bytes and permission bits) into `to`; it must not change meanwhile.
bool CopyInto(int to, const std::string& from, std::string* error);
// $TMPDIR without trailing slashes, or /tmp.
std::string TempFolder();
