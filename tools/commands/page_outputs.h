// The options of the commands that write pages out as images (export, gif, webp, sheet).
#pragma once

#include "tools/cli/options.h"
#include "tools/cli/page_range.h"

// --pages, --transparent INDEX and --jobs, read in that order into `range`, `clearIndex` and
// `jobs`. False with `status` set (a usage error, already reported) at the first that is wrong.
bool ParsePageOutputOptions(const char* command, const Arguments& parsed, PageRange* range,
                            int* clearIndex, int* jobs, int* status);
