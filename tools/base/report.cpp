/*
 * Writes messages to standard error and returns the exit status that goes with each failure, so
 * that a caller can return the call itself. The failure functions form a chain: FailWrite asks
 * about a full file system, then hands over to FailModule, which looks for a cause in the file,
 * and that ends in FailResult with the general text of the result code. A step hands over when its
 * result code does not apply or the reason it asked for is empty.
 */
#include "tools/base/report.h"

#include <cstdio>

#include "tools/base/file_reasons.h"
#include "tools/base/progress.h"
#include "tools/base/shown_names.h"

namespace {

// While this is null, UsageError prints its message without the usage.
void (*usagePrinter)(const std::string& command, std::FILE* to) = nullptr;

}  // namespace

void SetUsagePrinter(void (*print)(const std::string& command, std::FILE* to)) {
    usagePrinter = print;
}

int FailResult(const std::string& shown, const std::string& what, Result result) {
    // A drawn progress line leaves the cursor at its end, so without this the message would be
    // appended to it.
    ClearProgress();
    const std::string file = ShownName(shown);
    std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", file.c_str(), what.c_str(),
                 ResultText(result), static_cast<int>(result));
    return kExitFailure;
}

int Fail(const std::string& shown, const std::string& what) {
    ClearProgress();
    const std::string file = ShownName(shown);
    std::fprintf(stderr, "flic: %s: %s\n", file.c_str(), what.c_str());
    return kExitFailure;
}

int FailTool(const std::string& what) {
    ClearProgress();
    std::fprintf(stderr, "flic: %s\n", what.c_str());
    return kExitFailure;
}

int UsageError(const std::string& command, const std::string& what) {
    ClearProgress();
    std::fprintf(stderr, "flic %s: %s\n", command.c_str(), what.c_str());
    if (usagePrinter != nullptr) usagePrinter(command, stderr);
    return kExitUsage;
}

int FailModule(const std::string& file, const std::string& what, Result result) {
    if (result == RESULT_OPEN_FAILED || result == RESULT_LOAD_OPEN_FAILED) {
        // The cause is looked up by the real path; only the printed name goes through ShownName,
        // whose text need not be a path.
        const std::string reason = OpenFailureReason(file);
        if (!reason.empty()) {
            ClearProgress();
            std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", ShownName(file).c_str(),
                         what.c_str(), reason.c_str(), static_cast<int>(result));
            return kExitFailure;
        }
    }
    // A file too short for its header is refused as a failed read.
    if (result == RESULT_BAD_FORMAT || result == RESULT_READ_FAILED) {
        const std::string check = HeaderRefusal(file);
        if (!check.empty()) {
            ClearProgress();
            std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", ShownName(file).c_str(),
                         what.c_str(), check.c_str(), static_cast<int>(result));
            return kExitFailure;
        }
    }
    return FailResult(file, what, result);
}

int FailWrite(const std::string& file, const std::string& what, Result result) {
    // When space is not the cause, a failed read goes on to FailModule, which still tries the
    // header check on it.
    if (result == RESULT_WRITE_FAILED || result == RESULT_READ_FAILED ||
        result == RESULT_SEEK_FAILED) {
        const std::string full = NoSpaceReason(file);
        if (!full.empty()) {
            ClearProgress();
            std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", file.c_str(), what.c_str(),
                         full.c_str(), static_cast<int>(result));
            return kExitFailure;
        }
    }
    return FailModule(file, what, result);
}

void Note(const std::string& text) {
    if (Quiet()) return;
    ClearProgress();
    std::fprintf(stderr, "note: %s\n", text.c_str());
}

void Summary(const std::string& text) {
    if (Quiet()) return;
    ClearProgress();
    std::fprintf(stderr, "%s\n", text.c_str());
}
