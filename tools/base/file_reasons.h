// Why a file cannot be used, in the words a person expects, found out by the tool itself after
// the module has refused it.
#pragma once

#include <string>

// "no such file", "permission denied", "is a directory", ... for a path that cannot be opened
// for reading (and for writing when `forWriting`); empty when the system sees no reason.
std::string OpenFailureReason(const std::string& path, bool forWriting = false);

// The header check that refuses the file: "shorter than the 128-byte header", "wrong magic
// 0x1234 (not a FLIC file)", "depth of 12 bits (an FLC file has 8, or 15, 16 or 24 in deep
// colour)", "FLI picture of 640 x 480 (at most 320 x 200)", "5000 frames (more than 4000)";
// empty when the header passes.
std::string HeaderRefusal(const std::string& path);

// "no space left on the device" when the file system that holds `path` (or would hold it) is
// full, so that a write that failed there is told as what it is; empty otherwise.
std::string NoSpaceReason(const std::string& path);

// A system error number in the same words.
std::string SystemReason(int error);
// "WHAT: " and the reason of the last failed system call (errno).
std::string SystemError(const std::string& what);

struct FlicHeader;
// The 128-byte header as the layouts read it; false when the file is shorter or unreadable.
bool ReadFlicHeader(const std::string& path, FlicHeader* header);

// True when the file is a regular file and starts with a FLIC header's magic.
bool IsFlicFile(const std::string& path);
