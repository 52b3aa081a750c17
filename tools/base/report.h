// Messages to the person running the tool, and the exit statuses that go with them.
#pragma once

#include <cstdio>
#include <string>

#include "host/result.h"
#include "tools/base/quiet.h"  // notes and summaries keep quiet

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed; the message says why
constexpr int kExitUsage = 2;    // the command line was wrong

// Every message first clears a progress line. FILE is shown as ShownName gives it.
// "flic: FILE: WHAT: <result in words> (code N)" on stderr; returns kExitFailure.
int FailResult(const std::string& file, const std::string& what, Result result);
// "flic: FILE: WHAT" on stderr; returns kExitFailure.
int Fail(const std::string& file, const std::string& what);
// "flic: WHAT" on stderr, for failures that belong to no file; returns kExitFailure.
int FailTool(const std::string& what);
// "flic COMMAND: WHAT" and the command's usage on stderr; returns kExitUsage.
int UsageError(const std::string& command, const std::string& what);
// How UsageError prints a command's usage; the command line sets it (the help's own).
void SetUsagePrinter(void (*print)(const std::string& command, std::FILE* to));

// A failure of the module on `file`, told in the words of its cause where the tool can find it
// out: the system's reason for a file that cannot be opened, the header check that refuses a
// file the module does not accept; otherwise as FailResult.
int FailModule(const std::string& file, const std::string& what, Result result);

// A failure of the module while it wrote `file`: as FailModule, except that a failed read,
// write or seek on a full file system says "no space left on the device".
int FailWrite(const std::string& file, const std::string& what, Result result);

// "note: TEXT" on stderr: something the person may want to know, not a failure. --quiet
// silences notes (and progress); failures are always printed.
void Note(const std::string& text);
// What a command did ("a.flc: wrote 27 pages to out/"), on stderr like the notes, so that
// standard output carries only data; --quiet silences it.
void Summary(const std::string& text);
