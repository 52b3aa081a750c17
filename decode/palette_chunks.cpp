// COLOR_256 and COLOR_64 packets, and the kernel palette handle made from a colour table.
#include "decode/palette_chunks.h"

#include <cstdint>

#include "container/palette_entries.h"
#include "decode/payload_read.h"
#include "host/kernel.h"

namespace {

// COLOR_64 components lie in 0..63; stored, they are multiplied by 4 within 8 bits.
constexpr uint32_t kColor64Shift = 2;

// The entry index starts at 0 for each chunk and carries from packet to packet: a packet first
// adds its skip, then stores its colours. Colours that would land past entry 255 are read and
// dropped, so nothing is written past the table.
Result ReadPackets(Payload& payload, uint8_t* table, uint16_t packets, uint32_t shift) {
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        const uint8_t* head = nullptr;  // skip, count
        Result r = payload.Bytes(2, &head);
        if (r != RESULT_SUCCESS) return r;
        index += head[0];
        const uint32_t count = head[1] == 0 ? kPaletteColours : head[1];
        for (uint32_t c = 0; c < count; ++c, ++index) {
            const uint8_t* rgb = nullptr;
            r = payload.Bytes(kColourBytes, &rgb);
            if (r != RESULT_SUCCESS) return r;
            if (index >= kPaletteColours) continue;
            for (uint32_t k = 0; k < kColourBytes; ++k) {
                table[kColourBytes * index + k] = static_cast<uint8_t>(rgb[k] << shift);
            }
        }
    }
    return RESULT_SUCCESS;
}

}  // namespace

Result DecodeColor256(Payload& payload, uint8_t* table, uint16_t packets) {
    return ReadPackets(payload, table, packets, 0);
}

Result DecodeColor64(Payload& payload, uint8_t* table, uint16_t packets) {
    return ReadPackets(payload, table, packets, kColor64Shift);
}

Result BuildPalette(const uint8_t* table, uint32_t* handle, int32_t count) {
    if (count < 0 || count > static_cast<int32_t>(kPaletteColours)) return RESULT_BAD_FORMAT;
    uint8_t entries[KERNEL_PALETTE_BYTES];
    EntriesFromRgb(table, static_cast<uint32_t>(count), entries);
    *handle = KernelCreatePalette(entries, count);
    return *handle != 0 ? RESULT_SUCCESS : RESULT_BAD_FORMAT;
}
