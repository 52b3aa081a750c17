// The --jobs option of the commands that encode pages on several threads.
#pragma once

#include "tools/base/options.h"

// Threads that encode pages: --jobs N (1 to 256), or the number of cores. False with `status`
// set (a usage error, already reported) when the value is not such a number.
bool ParseJobsOption(const char* command, const Arguments& parsed, int* jobs, int* status);

// The pages a pipeline holds in flight (two items a thread) stay within this, however large the
// pages: with pages of 16384 x 16384 one thread works, and a page is made only when the one
// before was taken.
constexpr uint64_t kPagesInFlightBytes = uint64_t{1} << 30;
// `jobs` lowered so that 2 x jobs items of `itemBytes` each fit kPagesInFlightBytes; at least 1.
int JobsForPages(int jobs, uint64_t itemBytes);
