// What the commands that change or make FLIC files share: the check of the file to change and
// the --background option.
#pragma once

#include <cstdint>
#include <string>

#include "tools/cli/options.h"
#include "tools/host/module.h"

// The header's frame count is 16 bits and readers refuse more than 4000 frames.
constexpr int32_t kMaxPagesWritten = 4000;

// What fltInfo says about a file that is to be changed.
struct EditableFile {
    int32_t pages = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool fli = false;  // an FLI file, which the module does not change: it is rewritten
};

// The file must exist and be an FLC file the module accepts (or, with `fliRewritten`, an FLI
// file, which the command rewrites); otherwise a message (naming 'flic convert' for an FLI
// file) is printed and the result is false.
bool ProbeEditable(const FilterModule& module, const std::string& path, const char* command,
                   EditableFile* out, bool fliRewritten = false);

// The message for an FLI file that is to be changed.
std::string FliEditRefusal(const char* command);

// Sets the background of transparent pixels from --background; false with `status` set.
bool ApplyBackgroundOption(const char* command, const Arguments& parsed, int* status);
