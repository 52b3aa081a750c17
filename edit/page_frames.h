// Pieces of the frames that carry a saved page: the head of a frame with its optional postage
// stamp, the prepared palette, and the page as a full frame.
#pragma once

#include <cstdint>

#include "container/layouts.h"
#include "container/owners.h"
#include "encode/host_rows.h"
#include "host/result.h"

// Picture bytes of a page, in 64 bits so that size checks cannot wrap.
uint64_t PictureBytes(const BitmapRecord& picture);
// Chunks of a page frame: PSTAMP (when a stamp is written), COLOR_256 and the picture.
uint16_t PageFrameChunks(uint32_t stampSize);
// Frame header (3 chunks with a stamp, else 2), then the PSTAMP chunk when `stampSize` is not 0.
// The stamp bitmap is released on every way out.
Result WriteFrameHead(uint32_t frameSize, ScratchBitmap* stamp, uint32_t stampSize, int32_t file);
// The COLOR_256 chunk with all 256 colours of a prepared palette block.
Result WritePreparedPalette(const uint8_t* preparedPalette, int32_t file);
// The page as a full frame at `at`: [PSTAMP,] COLOR_256, FLI_COPY; it ends at
// at + stampSize + w x h + 800.
Result WritePageFullFrame(HostRows* rows, ScratchBitmap* stamp, uint32_t stampSize, uint32_t at,
                          int32_t file);
// The page as a full frame at `at`, then at `canvasAt` (where it ends) the canvas as a full frame
// of its own: what an insert or a replace puts where its old page was, since the delta of the
// page behind referred to a page that is no longer in front of it.
Result WritePageThenCanvasFrame(HostRows* rows, ScratchBitmap* stamp, uint32_t stampSize,
                                uint32_t at, uint32_t canvasAt, FlicDecodeState* state,
                                const FlicHeader& header, int32_t file);
