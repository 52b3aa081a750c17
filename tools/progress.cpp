/*
 * Draws a counter on one line of stderr, rewritten in place, and only when stderr is a terminal
 * and quiet mode is off.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

#include "tools/report.h"

Progress::Progress(const std::string& label, int64_t total, const char* unit)
    : label_(label), total_(total), unit_(unit), shown_(!Quiet() && isatty(STDERR_FILENO) != 0) {}

// Goes back to the start of the line and erases it, so the next message begins on an empty one.
Progress::~Progress() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
}

void Progress::Update(int64_t done) {
    if (!shown_) return;
    if (total_ > 0) {
        std::fprintf(stderr, "\r%s: %lld of %lld %s", label_.c_str(), static_cast<long long>(done),
                     static_cast<long long>(total_), unit_);
    } else {
        std::fprintf(stderr, "\r%s: %lld %s", label_.c_str(), static_cast<long long>(done), unit_);
    }
    std::fflush(stderr);
    drawn_ = true;
}
