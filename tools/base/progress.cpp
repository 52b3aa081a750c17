/*
 * Draws a counter over itself on standard error. lineDrawn is shared by the whole program, so a
 * message can clear the line without knowing which Progress drew it; drawn_ tells the destructor
 * whether its own object ever drew.
 */
#include "tools/base/progress.h"

#include <unistd.h>

#include <cstdio>

#include "tools/base/quiet.h"

namespace {

bool lineDrawn = false;  // a progress line stands on the terminal

}  // namespace

void ClearProgress() {
    if (!lineDrawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    lineDrawn = false;
}

// Quiet mode is read once here, so SetQuiet has to come before.
Progress::Progress(const std::string& label, int64_t total, const char* unit)
    : label_(label), total_(total), unit_(unit), shown_(!Quiet() && isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() {
    if (drawn_) ClearProgress();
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
    lineDrawn = true;
}
