// Bringing a load's decoding state to a page, through the frame index it keeps.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "decode/decode_state.h"
#include "host/result.h"

// Brings a persistent state to `target` frames: forward from the frames it shows when it can,
// else again from the start; in both cases image chunks are decoded only from the last frame
// that paints a whole picture, the palette chunks of the frames before it still applied.
Result DecodeToPage(const FlicHeader& header, int32_t file, FlicDecodeState* state,
                    FrameIndex* index, uint16_t target);
