// The host's side of fltSave: the request, and the callbacks through which the module obtains
// the prepared picture, the prepared palette and the rows of the page.
#pragma once

#include <cstdint>

#include "host/result.h"
#include "tools/hosting/module.h"

struct SaveOrder {
    const char* fileName = nullptr;
    BitmapRecord* bitmap = nullptr;  // the page; the module may resize it to the file's size
    uint32_t flags = 0;              // SAVE_FLAG_APPEND to append
    uint32_t saveFlags = 0;          // SAVE_FLAGS_REPLACE or SAVE_FLAGS_INSERT
    int32_t pageNumber = 1;
    BitmapRecord* stampSource = nullptr;
};

// One fltSave call. The prepared picture is the page's bitmap itself; the prepared palette is
// built from the bitmap's palette handle when the module asks for it (after any resize).
Result SaveThroughModule(const FilterModule& module, const SaveOrder& order);
