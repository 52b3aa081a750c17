// Messages to the person running the tool, and the exit statuses that go with them.
#pragma once

#include <string>

#include "host/result.h"

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed; the message says why
constexpr int kExitUsage = 2;    // the command line was wrong

// "flic: FILE: WHAT: <result in words> (code N)" on stderr; returns kExitFailure.
int FailResult(const std::string& file, const std::string& what, Result result);
// "flic: FILE: WHAT" on stderr; returns kExitFailure.
int Fail(const std::string& file, const std::string& what);
// "flic COMMAND: WHAT" and a pointer to the command's help on stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& what);
// "note: TEXT" on stdout: something the person may want to know, not a failure.
void Note(const std::string& text);
