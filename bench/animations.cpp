/*
 * Builds whole FLIC files in memory for the benchmarks. MakeAnimation chooses the chunks of each
 * frame by the kind of animation, wraps them in frame records and passes those with the header to
 * FlicFile. Full pictures take their pixels from Noise, seeded with the frame number, and partial
 * changes come from DeltaBlock, so equal settings give equal bytes.
 */
#include "bench/animations.h"

#include <vector>

#include "tests/support/stamps_fixtures.h"

namespace flicbench {
namespace {

using flictest::ByteBuilder;
using flictest::Bytes;

Bytes GreyPalette() {
    Bytes rgb(kPaletteBytes);
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k / 3);
    return rgb;
}

// Packets that carry no data move the column towards `column`; what is left (at most 254) is
// the skip of the first data packet.
uint32_t SkipTo(ByteBuilder& line, uint32_t column, uint32_t* packets) {
    // A skip is one byte, so column 300 becomes one empty packet of 254 and a returned 46.
    while (column > 254) {
        line.u8(254).u8(0);
        column -= 254;
        ++*packets;
    }
    return column;
}

// A DELTA_FLC chunk storing `rows` lines from row `top`, each `words` literal words of
// `value` from column `left`.
Bytes DeltaBlock(uint32_t top, uint32_t rows, uint32_t left, uint32_t words, uint8_t value) {
    ByteBuilder b;
    b.u16(rows);
    for (uint32_t skip = top; skip > 0;) {
        const uint32_t step = skip > 16384 ? 16384 : skip;
        // A line word with both top bits set is a negative line skip: 16384 is the largest that
        // fits, as 0xC000, and a top of 7 is written as 0xFFF9.
        b.u16(0x10000 - step);
        skip -= step;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        ByteBuilder line;
        uint32_t packets = 0;
        const uint32_t skip = SkipTo(line, left, &packets);
        for (uint32_t done = 0; done < words;) {
            // The count of a literal packet is a positive signed byte, so 640 words take five
            // packets of 127 and one of 5.
            const uint32_t n = words - done > 127 ? 127 : words - done;
            line.u8(done == 0 ? skip : 0).u8(n).fill(2 * n, static_cast<uint8_t>(value + r));
            done += n;
            ++packets;
        }
        b.u16(packets).append(line);
    }
    return flictest::Chunk(CHUNK_DELTA_FLC, b.data());
}

}  // namespace

Bytes Noise(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t k = 0; k < count; ++k) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte comes from bits
        // 16 to 23.
        bytes[k] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

Bytes MakeAnimation(const Animation& a) {
    flictest::HeaderFields header;
    header.width = a.width;
    header.height = a.height;
    header.frames = a.pages;
    const size_t picture = static_cast<size_t>(a.width) * a.height;
    std::vector<Bytes> records;
    records.reserve(a.pages + 1u);
    for (uint32_t k = 0; k <= a.pages; ++k) {  // the last one is the closing frame
        const bool key = k == 0 || (a.keyEvery != 0 && k % a.keyEvery == 0);
        switch (a.kind) {
            case Kind::kByteRunNoise:
                records.push_back(
                    flictest::Frame({flictest::ByteRunChunk(Noise(picture, k), a.width)}));
                continue;
            case Kind::kCopyNoise:
                records.push_back(flictest::Frame({flictest::CopyChunk(Noise(picture, k))}));
                continue;
            default:
                break;
        }
        if (key) {
            records.push_back(flictest::Frame({flictest::FullPaletteChunk(GreyPalette()),
                                               flictest::CopyChunk(Noise(picture, k))}));
            continue;
        }
        if (a.kind == Kind::kSmallChange) {
            // A 32 x 32 block that wanders over the picture.
            const uint32_t top = (k * 7) % (a.height - 32);
            // The modulus keeps the block inside a picture, which must be over 32 rows high and 64
            // columns wide: frame 11 at width 320 gives 264 % 256 = 8.
            const uint32_t left = (k * 24) % (a.width - 64) & ~1u;
            records.push_back(
                flictest::Frame({DeltaBlock(top, 32, left, 16, static_cast<uint8_t>(k))}));
        } else {
            const uint32_t rows = a.height / 4;
            // Bands advance by half their height: at 720 rows they are 180 high, frame 5 starts at
            // 450 and frame 6 at 0 again.
            const uint32_t top = (k * rows / 2) % (a.height - rows);
            records.push_back(
                flictest::Frame({DeltaBlock(top, rows, 0, a.width / 2, static_cast<uint8_t>(k))}));
        }
    }
    return flictest::FlicFile(header, records);
}

}  // namespace flicbench
