// COLOR_256 palette packets, and the RGB table of a prepared palette.
#include "container/bytes.h"
#include "container/file_io.h"
#include "container/layouts.h"
#include "encode/frame_write.h"

namespace {

constexpr uint16_t kOnePacket = 1;
constexpr uint8_t kAllColours = 0;  // a colour count of 0 means all 256
constexpr uint32_t kColours = 256;
constexpr uint32_t kPreparedEntryBytes = 4;  // blue, green, red, unused

}  // namespace

Result WritePalettePacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file) {
    Result r = WriteRecord(file, &skip, 1);
    if (r != RESULT_SUCCESS) return r;
    r = WriteRecord(file, &count, 1);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t bytes = count == kAllColours ? kPaletteBytes : 3u * count;
    return WriteRecord(file, palette, bytes);
}

Result WriteFullPaletteChunk(const uint8_t* palette, int32_t file) {
    Result r = WriteChunkHeader(kFullPaletteChunkSize, CHUNK_COLOR_256, file);
    if (r != RESULT_SUCCESS) return r;
    uint8_t packets[2];
    StoreU16(packets, kOnePacket);
    r = WriteRecord(file, packets, sizeof(packets));
    if (r != RESULT_SUCCESS) return r;
    return WritePalettePacket(palette, 0, kAllColours, file);
}

void PreparedPaletteToRgb(const uint8_t* preparedPalette, uint8_t* rgb) {
    const uint8_t* entry = preparedPalette + kPreparedPaletteEntriesOffset;
    for (uint32_t i = 0; i < kColours; ++i, entry += kPreparedEntryBytes) {
        rgb[3 * i] = entry[2];
        rgb[3 * i + 1] = entry[1];
        rgb[3 * i + 2] = entry[0];
    }
}
