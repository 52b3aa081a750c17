// Removing a page from a file in place.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

// The general case: the frame after the deleted one is rewritten as a full frame.
Result DeleteInnerPage(const DeletePageRequest& request, FlicDecodeState* state, int32_t file);
