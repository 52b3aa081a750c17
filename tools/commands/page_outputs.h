// The options of the commands that write pages out as images (export, gif, webp, sheet).
#pragma once

#include <string>

#include "tools/base/options.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_range.h"
#include "tools/hosting/page_reader.h"

// --pages, --transparent INDEX and --jobs, read in that order into `range`, `clearIndex` and
// `jobs`. False with `status` set (a usage error, already reported) at the first that is wrong.
bool ParsePageOutputOptions(const char* command, const Arguments& parsed, PageRange* range,
                            int* clearIndex, int* jobs, int* status);

// A --transparent index names a palette entry: false, after a message, for a deep-colour file,
// whose pages have none.
bool TransparentIndexApplies(const PageReader& reader, const std::string& path, int clearIndex);

// The input FILE as named on the command line (`shown`): its path, checked to be a file one can
// read, and the filter module that reads it. kExitOk, or the exit status after a message.
int InputAndModule(const std::string& shown, std::string* path, const FilterModule** module);
