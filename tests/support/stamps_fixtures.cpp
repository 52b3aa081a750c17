/*
 * Builds postage-stamp chunks and pixel patterns in memory and reads palettes back from the
 * kernel; a stamp's sub-chunk and the stamp itself both go through Chunk, so both size fields
 * follow from real byte counts.
 */
#include "tests/support/stamps_fixtures.h"

#include <algorithm>

namespace flictest {

Bytes StampChunk(uint16_t width, uint16_t height, uint16_t subType, const Bytes& payload) {
    ByteBuilder b;
    b.u16(height).u16(width).u16(1).bytes(Chunk(subType, payload));
    return Chunk(CHUNK_PSTAMP, b.data());
}

Bytes ByteRunPayload(const Bytes& pixels, uint32_t width) {
    constexpr size_t kLongestLiteral = 128;
    ByteBuilder b;
    // With width 0 the row loop below would never reach the end of non-empty pixels.
    if (width == 0) return {};
    // `pixels` must hold whole rows, since the last row is copied at full width too.
    for (size_t row = 0; row * width < pixels.size(); ++row) {
        const size_t start = row * width;
        // Rounded up: a row of 300 bytes takes 3 packets, of 128, 128 and 44 bytes.
        const size_t packets = (width + kLongestLiteral - 1) / kLongestLiteral;
        b.u8(static_cast<uint32_t>(packets));
        for (size_t x = 0; x < width; x += kLongestLiteral) {
            const size_t n = std::min(kLongestLiteral, static_cast<size_t>(width) - x);
            // The count byte is -n as a signed 8-bit value, which marks n literal bytes: 128 gives
            // 0x80 and 4 gives 0xFC.
            b.u8(static_cast<uint32_t>(256 - n));
            b.bytes(Bytes(pixels.begin() + static_cast<std::ptrdiff_t>(start + x),
                          pixels.begin() + static_cast<std::ptrdiff_t>(start + x + n)));
        }
    }
    return b.data();
}

Bytes ByteRunChunk(const Bytes& pixels, uint32_t width) {
    return Chunk(CHUNK_BYTE_RUN, ByteRunPayload(pixels, width));
}

Bytes PatternPixels(uint32_t width, uint32_t height, uint32_t step, uint32_t offset) {
    Bytes pixels(static_cast<size_t>(width) * height);
    for (size_t k = 0; k < pixels.size(); ++k) {
        pixels[k] = static_cast<uint8_t>(k * step + offset);
    }
    return pixels;
}

Bytes PaletteEntries(uint32_t handle) {
    Bytes entries(256 * 4, 0);
    const int32_t n = KernelGetPaletteEntries(handle, entries.data(), 256);
    // Clamped at 0 first, since a negative count would turn into a huge size in the cast.
    entries.resize(static_cast<size_t>(std::max(n, 0)) * 4);
    return entries;
}

}  // namespace flictest
