/*
 * Turns the text of --pages and --loop into bounded numbers in two stages: the parsers judge the
 * text alone, and FitRange later settles an open end against the file's page count.
 */
#include "tools/hosting/page_range.h"

#include "tools/base/report.h"

namespace {

bool ParseRange(const std::string& text, PageRange* range) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseInteger(text, 1, INT32_MAX, &range->first)) return false;
        range->last = range->first;
        return true;
    }
    // "3-7" gives 3 and 7; "7-3" fails only at the last comparison, with both fields already
    // overwritten.
    return ParseInteger(text.substr(0, dash), 1, INT32_MAX, &range->first) &&
           ParseInteger(text.substr(dash + 1), 1, INT32_MAX, &range->last) &&
           range->first <= range->last;
}

}  // namespace

bool ParsePagesOption(const char* command, const Arguments& parsed, PageRange* range, int* status) {
    const std::string* pages = parsed.Value("pages");
    if (pages == nullptr) return true;
    if (ParseRange(*pages, range)) return true;
    *status = UsageError(command, "--pages wants A-B or A with 1 <= A <= B, not '" + *pages + "'");
    return false;
}

bool FitRange(const std::string& path, int64_t totalPages, PageRange* range) {
    if (range->last == 0) range->last = totalPages;
    // An empty file leaves an open end at 0, which the comparison below would let through.
    if (totalPages == 0) {
        Fail(path, "has no pages");
        return false;
    }
    // Checking the end is enough, since parsing keeps first at or below it.
    if (range->last > totalPages) {
        Fail(path, "has " + std::to_string(totalPages) + " pages; page " +
                       std::to_string(range->last) + " does not exist");
        return false;
    }
    return true;
}

bool ParseLoopOption(const char* command, const Arguments& parsed, int64_t most, int64_t* plays,
                     int* status) {
    *plays = 0;
    const std::string* loop = parsed.Value("loop");
    // Without the option, the 0 set above stands, the same as an explicit 0.
    if (loop == nullptr || ParseInteger(*loop, 0, most, plays)) return true;
    *status = UsageError(command, "--loop wants how many times to play, 0 for ever (at most " +
                                      std::to_string(most) + "), not '" + *loop + "'");
    return false;
}
