/*
 * Carries out the checks that come before pages are written as images: reading the shared options,
 * refusing a palette index for files without a palette, and pairing the input with its module.
 */
#include "tools/commands/page_outputs.h"

#include "tools/base/report.h"
#include "tools/commands/jobs_option.h"
#include "tools/files/input_copies.h"
#include "tools/files/staged_file.h"
#include "tools/images/transparency.h"

bool ParsePageOutputOptions(const char* command, const Arguments& parsed, PageRange* range,
                            int* clearIndex, int* jobs, int* status) {
    // && stops at the first parser that fails, so `status` holds that one's error and the later
    // outputs stay unset.
    return ParsePagesOption(command, parsed, range, status) &&
           ParseTransparentIndex(command, parsed, clearIndex, status) &&
           ParseJobsOption(command, parsed, jobs, status);
}

bool TransparentIndexApplies(const PageReader& reader, const std::string& path, int clearIndex) {
    if (reader.deep() == nullptr || clearIndex == kNoTransparentIndex) return true;
    Fail(path, "is a deep-colour file (" + std::to_string(reader.info().bitsPerPixel) +
                   " bits a pixel) without palette indices: --transparent does not apply");
    return false;
}

int InputAndModule(const std::string& shown, std::string* path, const FilterModule** module) {
    std::string error;
    // The input is checked first, so a bad name is reported without loading the module.
    if (!InputFile(shown, path, &error)) return Fail(shown, error);
    *module = LoadFilterModule(&error);
    if (*module == nullptr) return FailTool(error);
    return kExitOk;
}
