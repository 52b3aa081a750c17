#include "tools/commands/jobs_option.h"

#include <string>

#include "tools/base/report.h"
#include "tools/commands/ordered_pipeline.h"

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
