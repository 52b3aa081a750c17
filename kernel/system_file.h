// The operating system's files as the kernel uses them: descriptors of regular files opened in
// binary mode, read and written at explicit positions. One implementation per system
// (system_file_posix.cpp, system_file_win32.cpp); nothing else in the kernel names a system call.
#pragma once

#include <cstdint>

namespace qkernel {

enum class SystemAccess {
    kRead,       // read only
    kReadWrite,  // read and write an existing file
    kCreate,     // read and write, created if missing, truncated
};

// A descriptor, or -1 when the system refuses or the name is not a regular file. A created file
// is writable by its owner when `writablePermission` is set, read-only otherwise. Descriptors
// are not inherited by child processes, and nothing translates text.
int SystemOpen(const char* fileName, SystemAccess access, bool writablePermission);
void SystemClose(int fd);
// Bytes read at `at` until `count` or the end of the file; -1 when the system fails first.
int64_t SystemReadAt(int fd, uint8_t* destination, uint64_t count, int64_t at);
// Bytes stored at `at`: all `count`, or those stored before a refusal. A position past the end
// leaves a gap that the system fills with zeros.
uint64_t SystemWriteAt(int fd, const uint8_t* source, uint64_t count, int64_t at);
// Ends the file at `length`; false when the system refuses.
bool SystemTruncate(int fd, int64_t length);
// The stored length, or -1.
int64_t SystemLength(int fd);

}  // namespace qkernel
