// Clean-up on the interrupts the tool sees: the temporary files and folders alive when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE arrives are removed before the signal ends the tool as it would
// have. Kept in fixed slots, so that the handler neither allocates nor locks.
#pragma once

#include <string>

// Installs the handlers, once; SIGXFSZ is ignored from then on, so that a write past a file
// size limit fails and is reported instead of ending the tool.
void InstallSignalCleanup();
// `path` (and `folder`, the private folder holding it, when not empty) is removed on an
// interrupt until UnregisterTemporary(path).
void RegisterTemporary(const std::string& path, const std::string& folder);
void UnregisterTemporary(const std::string& path);
