// Cutting a file behind a frame, so that nothing of an older, longer animation stays after it.
#pragma once

#include <cstdint>

#include "container/file_io.h"

// Ends the file right behind the frame record that starts at `frameStart`.
Result CutBehindFrame(int32_t file, uint32_t frameStart);
