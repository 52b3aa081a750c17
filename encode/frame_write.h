// Chunk and frame writers; all write at the current file position.
#pragma once

#include "container/layouts.h"
#include "encode/host_rows.h"
#include "host/result.h"

Result WriteFrameHeader(uint32_t size, uint16_t type, uint16_t chunks, int32_t file);
Result WritePalettePacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file);
// Writes a COLOR_256 chunk of all 256 colours (778 bytes).
Result WriteFullPaletteChunk(const uint8_t* palette, int32_t file);
// The most bytes PackPaletteChanges writes: a packet count, every colour, and the two bytes of a
// packet for at most every other entry.
constexpr uint32_t kPaletteChangesMostBytes = 2 + 2 * (kPaletteColours / 2) + kPaletteBytes;
// The payload of a COLOR_256 or COLOR_64 chunk that turns the 256 colours `before` into
// `after` (768 bytes each): only the entries that differ, as skip/count packets, or all of
// them in one packet when `whole`. Returns the bytes written to `out` (at most
// kPaletteChangesMostBytes); 0 when nothing differs and not `whole`.
uint32_t PackPaletteChanges(const uint8_t* before, const uint8_t* after, bool whole, uint8_t* out);
// The 768-byte RGB table of a prepared palette block (entries of blue, green, red from byte 8).
void PreparedPaletteToRgb(const uint8_t* preparedPalette, uint8_t* rgb);
Result WriteByteRunRows(SaveRequest* request, uint8_t* preparedPalette,
                        BitmapRecord* preparedPicture, uint32_t* payloadBytes, int32_t file);
Result WriteCopyRows(SaveRequest* request, uint8_t* preparedPalette, BitmapRecord* preparedPicture,
                     int32_t file);
// The same two with the page's rows taken from `rows`.
Result WriteByteRunRows(HostRows* rows, uint32_t* payloadBytes, int32_t file);
Result WriteCopyRows(HostRows* rows, int32_t file);
Result WriteDeltaChunk(SaveRequest* request, uint8_t* preparedPalette,
                       BitmapRecord* preparedPicture, uint32_t* chunkSize, BitmapRecord* canvas,
                       int32_t fallbackAllowed, int32_t file);
// WriteDeltaChunk, the fallback allowed, with the page's rows taken from `rows`.
Result WriteDeltaChunk(HostRows* rows, uint32_t* chunkSize, BitmapRecord* canvas, int32_t file);
Result WriteCanvasFrame(FlicDecodeState* state, uint16_t width, uint16_t height, int32_t file);
Result WriteClosingFrame(SaveRequest* request, FlicDecodeState* state, uint8_t* preparedPalette,
                         BitmapRecord* preparedPicture, const FlicHeader& header, int32_t file);

// A page as a caller already holds it: header width x height pixels, top row first, and its
// 768-byte RGB palette.
struct HeldPicture {
    const uint8_t* pixels;
    const uint8_t* palette;
};
// The state's canvas and palette become the held picture.
Result ShowHeldPicture(const HeldPicture& picture, const FlicHeader& header,
                       FlicDecodeState* state);
// The closing frame written at `frameStart`, the end of the last counted frame, which the caller
// has just written and so knows without walking the file; led back to `firstPage`, or, when that
// is null, to page 1 decoded from the file (WriteClosingFrame).
Result WriteClosingFrameAt(SaveRequest* request, FlicDecodeState* state, uint8_t* preparedPalette,
                           BitmapRecord* preparedPicture, const FlicHeader& header,
                           uint32_t frameStart, const HeldPicture* firstPage, int32_t file);
// The same with the page's rows taken from `rows` (held by a save that wrote them before).
Result WriteClosingFrameAt(HostRows* rows, FlicDecodeState* state, const FlicHeader& header,
                           uint32_t frameStart, const HeldPicture* firstPage, int32_t file);
// The closing frame of the animation `header` describes, written at `frameStart`, the end of its
// last page: both the last page and page 1 are decoded from the file first. The file header is
// left to the caller; `frameSize` is the frame's size.
Result WriteClosingFrameOfFile(const FlicHeader& header, uint32_t frameStart, uint32_t* frameSize,
                               int32_t file);
