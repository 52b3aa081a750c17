/*
 * Settles how many threads encode pages: the option or the core count gives the number, and a
 * separate step lowers it when pages are large.
 */
#include "tools/commands/jobs_option.h"

#include <algorithm>
#include <string>

#include "tools/base/report.h"
#include "tools/commands/ordered_pipeline.h"

int JobsForPages(int jobs, uint64_t itemBytes) {
    if (itemBytes == 0) return jobs;
    // Items of 64 MiB give 2^30 / 2^27 = 8, so 16 jobs become 8; the clamp needs `jobs` to be at
    // least 1.
    const uint64_t fit = kPagesInFlightBytes / (2 * itemBytes);
    return static_cast<int>(std::clamp<uint64_t>(fit, 1, static_cast<uint64_t>(jobs)));
}

bool ParseJobsOption(const char* command, const Arguments& parsed, int* jobs, int* status) {
    *jobs = DefaultJobs();
    const std::string* text = parsed.Value("jobs");
    if (text == nullptr) return true;
    int64_t n = 0;
    if (!ParseInteger(*text, 1, kMaxJobs, &n)) {
        *status = UsageError(command, "--jobs wants a number from 1 to " +
                                          std::to_string(kMaxJobs) + ", not '" + *text + "'");
        return false;
    }
    *jobs = static_cast<int>(n);
    return true;
}
