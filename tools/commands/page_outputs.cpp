#include "tools/commands/page_outputs.h"

#include "tools/cli/jobs_option.h"
#include "tools/images/transparency.h"

bool ParsePageOutputOptions(const char* command, const Arguments& parsed, PageRange* range,
                            int* clearIndex, int* jobs, int* status) {
    return ParsePagesOption(command, parsed, range, status) &&
           ParseTransparentIndex(command, parsed, clearIndex, status) &&
           ParseJobsOption(command, parsed, jobs, status);
}
