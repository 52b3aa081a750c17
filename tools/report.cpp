/*
 * Prints the tool's messages in one form and returns the matching exit status, so a command can
 * report and return in one statement.
 */
#include "tools/report.h"

#include <cstdio>

int FailResult(const std::string& file, const std::string& what, Result result) {
    std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", file.c_str(), what.c_str(),
                 ResultText(result), static_cast<int>(result));
    return kExitFailure;
}

int Fail(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "flic: %s: %s\n", file.c_str(), what.c_str());
    return kExitFailure;
}

int UsageError(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "flic %s: %s\n(see 'flic %s --help')\n", command.c_str(), what.c_str(),
                 command.c_str());
    return kExitUsage;
}

// Flushed at once, so a note keeps its place among the stderr messages when both go to one file.
void Note(const std::string& text) {
    std::printf("note: %s\n", text.c_str());
    std::fflush(stdout);
}
