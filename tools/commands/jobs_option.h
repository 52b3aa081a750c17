// The --jobs option of the commands that encode pages on several threads.
#pragma once

#include "tools/base/options.h"

// Threads that encode pages: --jobs N (1 to 256), or the number of cores. False with `status`
// set (a usage error, already reported) when the value is not such a number.
bool ParseJobsOption(const char* command, const Arguments& parsed, int* jobs, int* status);
