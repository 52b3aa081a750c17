// --strict, which the reading commands take: they read leniently by default (the format core's
// lenient reader), and through the module's exports, refusing what they refuse, with it.
#pragma once

#include "tools/base/options.h"
#include "tools/hosting/page_reader.h"

constexpr OptionRule kStrictOption{"strict", false};
ReadMode ReadModeOf(const Arguments& parsed);
extern const char* const kStrictText;  // help text for --strict
