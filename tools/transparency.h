// --transparent INDEX for the commands that make images of pages: the pixels of one palette
// index show nothing. A FLIC file has no transparency of its own; the index is the user's
// convention (a game's key colour), applied only to what these commands write.
#pragma once

#include "tools/options.h"

constexpr int kNoTransparentIndex = -1;

// Help text for the option.
extern const char* const kTransparentIndexText;

// Reads --transparent INDEX (0 to 255) into `index`, kNoTransparentIndex when not given.
// False with `status` set when the value is not an index.
bool ParseTransparentIndex(const char* command, const Arguments& parsed, int* index, int* status);
