// Removing a page from a file in place.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

// What fltDeletePage does once its request is checked (a file name): page `pageNumber` removed.
Result DeletePage(const DeletePageRequest& request);
// The general case: the frame after the deleted one is rewritten as a full frame.
Result DeleteInnerPage(const DeletePageRequest& request, FlicDecodeState* state, int32_t file);
