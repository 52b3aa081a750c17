// The first page of an animation whose header counts no pages (what deleting the only page
// leaves behind).
#pragma once

#include "container/layouts.h"
#include "host/result.h"

// Writes the page as a full frame at the first-frame offset, then the closing frame; every save
// mode ends here when there is no page to replace, insert before or append to.
Result WriteIntoEmptyAnimation(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                               BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file);
