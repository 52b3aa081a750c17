// --pages A-B: which pages a reading command works through.
#pragma once

#include <cstdint>
#include <string>

#include "tools/base/options.h"

struct PageRange {
    int64_t first = 1;
    int64_t last = 0;  // 0: the last page of the file
};

// Reads --pages when given ("A-B" or "A", 1-based); false with `status` set on a bad value.
bool ParsePagesOption(const char* command, const Arguments& parsed, PageRange* range, int* status);

// --loop N: how many times an animation plays, 0 for ever, at most `most` (what the output
// format can store); 0 when the option is not given. False after a usage error (`*status` set).
bool ParseLoopOption(const char* command, const Arguments& parsed, int64_t most, int64_t* plays,
                     int* status);

// Fills in the last page and checks the range against the file; false after a message.
bool FitRange(const std::string& path, int64_t totalPages, PageRange* range);
