/*
 * Turns the presence of --strict into the mode for opening a file; without it the mode is lenient.
 */
#include "tools/commands/read_mode.h"

const char* const kStrictText =
    "  --strict      read through the filter module, which refuses chunks of unknown types and\n"
    "                files that end early (by default such pages are passed over with a note)\n";

ReadMode ReadModeOf(const Arguments& parsed) {
    return parsed.Has(kStrictOption.name) ? ReadMode::kStrict : ReadMode::kLenient;
}
