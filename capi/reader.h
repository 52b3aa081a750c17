// What a reader handle holds.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "decode/deep_frames.h"
#include "decode/frames.h"  // the decoding state and its frame index
#include "decode/lenient_reader.h"
#include "flic/flic.h"

struct flic_reader {
    int32_t file = -1;  // a kernel handle, on a file by name or on the caller's bytes
    FlicHeader header{};
    uint32_t fileLength = 0;
    FlicDecodeState state;  // the canvas and the palette the last page read left
    FrameIndex index;       // where the records start, learnt as pages are read
    bool canvasHeld = false;
    bool hasStamp = false;
    // A deep-colour file is read onto a canvas of its own instead of `state`'s.
    bool deep = false;
    DeepDecoder deepDecoder;
    // A lenient reader: its walk, decoding onto `state`, and what it passed over.
    LenientReader* lenient = nullptr;
    flic_passed_over passedOver{};
};
