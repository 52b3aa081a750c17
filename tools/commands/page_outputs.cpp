#include "tools/commands/page_outputs.h"

#include "tools/base/report.h"
#include "tools/commands/jobs_option.h"
#include "tools/files/input_copies.h"
#include "tools/files/staged_file.h"
#include "tools/images/transparency.h"

bool ParsePageOutputOptions(const char* command, const Arguments& parsed, PageRange* range,
                            int* clearIndex, int* jobs, int* status) {
    return ParsePagesOption(command, parsed, range, status) &&
           ParseTransparentIndex(command, parsed, clearIndex, status) &&
           ParseJobsOption(command, parsed, jobs, status);
}

int InputAndModule(const std::string& shown, std::string* path, const FilterModule** module) {
    std::string error;
    if (!InputFile(shown, path, &error)) return Fail(shown, error);
    *module = LoadFilterModule(&error);
    if (*module == nullptr) return FailTool(error);
    return kExitOk;
}
