// The DELTA_FLC chunk writer in either direction between the host's page and a canvas.
#pragma once

#include "container/layouts.h"
#include "encode/host_rows.h"
#include "host/result.h"

enum class DeltaDirection {
    // The canvas is the picture before, the host's page the picture after.
    kCanvasToPage,
    // The host's page is the picture before, the canvas the picture after.
    kPageToCanvas,
};

// Writes a whole DELTA_FLC chunk at the current position and leaves the file at its end.
// With the fallback allowed, RESULT_DELTA_TOO_LARGE once the chunk outgrows the prepared picture.
// The host's rows are also left in `kept` (rows of the prepared picture's width).
Result WriteDeltaChunkBetween(SaveRequest* request, uint8_t* preparedPalette,
                              BitmapRecord* preparedPicture, uint32_t* chunkSize,
                              BitmapRecord* canvas, int32_t fallbackAllowed,
                              DeltaDirection direction, const KeptRows& kept, int32_t file);
// The same with the page's rows taken from `rows`.
Result WriteDeltaChunkBetween(HostRows* rows, uint32_t* chunkSize, BitmapRecord* canvas,
                              int32_t fallbackAllowed, DeltaDirection direction, int32_t file);
// A DELTA_FLC chunk that turns canvas `before` into canvas `after` (both of one size, top row
// first), written whole at the current position.
Result WriteDeltaChunkBetweenCanvases(BitmapRecord* before, BitmapRecord* after,
                                      uint32_t* chunkSize, int32_t file);
