// Deep-colour files through the C API: the depth they report, their pages as RGB and RGBA in any
// order, the index reader's refusal, and the damage report's walk over them.
#include <flic/flic.h>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Builds tiny deep-colour files in memory, each 2 x 1 pixels unless a header is made to be
// refused, and reads them back through the C API. TwoPixelFile makes three pages that each depend
// on a different chunk kind, and the first test runs one sequence of calls over four header and
// pixel layouts. The second test covers a frame that cannot be decoded and a header that is turned
// away at open. Each reader is a raw handle here, so a test closes it itself before it reuses the
// variable.
constexpr uint16_t kExtendedType = 0xAF44;

// Page 1: two pixels copied whole; page 2: a DELTA_FLC line sets the second pixel; page 3: a
// BLACK chunk.
Bytes TwoPixelFile(uint16_t type, uint16_t depth, const Bytes& first, const Bytes& second,
                   const Bytes& changed) {
    HeaderFields fields;
    fields.type = type;
    fields.depth = depth;
    fields.width = 2;
    fields.height = 1;
    fields.frames = 3;
    fields.speed = 50;
    // One FLI_COPY row holds both pixels one after the other: 4 bytes at 15 or 16 bits, 6 bytes at
    // 24.
    Bytes copy = first;
    copy.insert(copy.end(), second.begin(), second.end());
    // One line with one packet: skip 1, then 1 to copy. Both numbers count pixels here, since the
    // same packet serves two-byte and three-byte pixels.
    Bytes delta = ByteBuilder().u16(1).u16(1).u8(1).u8(1).bytes(changed).data();
    return FlicFile(fields,
                    {Frame({Chunk(CHUNK_FLI_COPY, copy)}), Frame({Chunk(CHUNK_DELTA_FLC, delta)}),
                     Frame({Chunk(CHUNK_BLACK, {})})});
}

TEST(CapiDeepColour, PagesAsRgbAndTheDepthSaid) {
    // The depth field goes into the header, while pixelDepth is what flic_get_pixel_depth must
    // answer. Pixels are little-endian as stored: {0x00, 0x7C} is 0x7C00, full red in 5-5-5, and
    // {0x00, 0xF8} is 0xF800, full red in 5-6-5. At 24 bits the order is blue, green, red, so {0,
    // 0, 255} is red too.
    struct Case {
        const char* what;
        uint16_t type, depth;
        uint32_t pixelDepth;
        Bytes first, second, changed;
        Bytes page1, page2;  // RGB
    } cases[] = {
        {"FLC of 15 bits",
         FLIC_TYPE_FLC,
         15,
         15,
         {0x00, 0x7C},
         {0x1F, 0x00},
         {0xE0, 0x03},
         {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 0, 255, 0}},
        {"FLC of 16 bits holds 5-5-5",
         FLIC_TYPE_FLC,
         16,
         15,
         {0x00, 0x7C},
         {0x1F, 0x00},
         {0xE0, 0x03},
         {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 0, 255, 0}},
        {"extended FLC of 16 bits, 5-6-5",
         kExtendedType,
         16,
         16,
         {0x00, 0xF8},
         {0x1F, 0x00},
         {0xE0, 0x07},
         {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 0, 255, 0}},
        {"FLC of 24 bits",
         FLIC_TYPE_FLC,
         24,
         24,
         {0, 0, 255},
         {255, 0, 0},
         {0, 255, 0},
         {255, 0, 0, 0, 0, 255},
         {255, 0, 0, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = TwoPixelFile(c.type, c.depth, c.first, c.second, c.changed);
        flic_reader* reader = nullptr;
        ASSERT_EQ(flic_open_memory(bytes.data(), bytes.size(), &reader), FLIC_OK);
        flic_info info{};
        ASSERT_EQ(flic_get_info(reader, &info), FLIC_OK);
        EXPECT_EQ(info.type, c.type);
        // The info repeats the header's own depth, even where the pixels are read otherwise: the
        // second case says 16 here and 15 from flic_get_pixel_depth.
        EXPECT_EQ(info.depth, c.depth);
        EXPECT_EQ(info.pages, 3u);
        EXPECT_EQ(info.ticks_per_second, 1000u);
        uint32_t depth = 0;
        ASSERT_EQ(flic_get_pixel_depth(reader, &depth), FLIC_OK);
        EXPECT_EQ(depth, c.pixelDepth);

        uint8_t indices[2];
        uint8_t palette[FLIC_PALETTE_BYTES];
        // Stride and size are right for a 2 x 1 page, so the refusal can only come from the colour
        // depth.
        EXPECT_EQ(flic_read_page(reader, 0, indices, 2, 2, palette), FLIC_ERROR_NOT_PALETTISED);

        // Any order: the last page, the first, the second (a step forward from the first).
        Bytes rgba(8);
        ASSERT_EQ(flic_read_page_rgb(reader, 2, FLIC_PIXELS_RGBA, rgba.data(), 8, 8), FLIC_OK);
        EXPECT_EQ(rgba, (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
        Bytes rgb(6);
        ASSERT_EQ(flic_read_page_rgb(reader, 0, FLIC_PIXELS_RGB, rgb.data(), 6, 6), FLIC_OK);
        EXPECT_EQ(rgb, c.page1);
        // The delta carries the second pixel alone. The first must still be the red one that page
        // 0 left on the canvas.
        ASSERT_EQ(flic_read_page_rgb(reader, 1, FLIC_PIXELS_RGB, rgb.data(), 6, 6), FLIC_OK);
        EXPECT_EQ(rgb, c.page2);
        EXPECT_EQ(flic_read_page_rgb(reader, 3, FLIC_PIXELS_RGB, rgb.data(), 6, 6),
                  FLIC_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(flic_read_page_rgb(reader, 0, FLIC_PIXELS_RGB, rgb.data(), 6, 5),
                  FLIC_ERROR_BUFFER_TOO_SMALL);

        // Starts at 99 so that a count of 0 shows the call has written it.
        size_t count = 99;
        ASSERT_EQ(flic_check(reader, nullptr, 0, &count, nullptr), FLIC_OK);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(flic_close(reader), FLIC_OK);
    }
    // A palettised file says 8.
    const Bytes sample = ReadFileBytes(SamplePath("pillow_2422.flc"));
    flic_reader* reader = nullptr;
    ASSERT_EQ(flic_open_memory(sample.data(), sample.size(), &reader), FLIC_OK);
    uint32_t depth = 0;
    EXPECT_EQ(flic_get_pixel_depth(reader, &depth), FLIC_OK);
    EXPECT_EQ(depth, 8u);
    EXPECT_EQ(flic_get_pixel_depth(reader, nullptr), FLIC_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(flic_close(reader), FLIC_OK);
    EXPECT_STRNE(flic_result_message(FLIC_ERROR_NOT_PALETTISED), "unknown error");
}

// The damage report names the deep frame that does not decode (an 8-bit chunk in it), and a
// header the deep check refuses is not opened.
TEST(CapiDeepColour, UndecodableFramesAndRefusedHeaders) {
    HeaderFields fields;
    fields.depth = 24;
    fields.width = 2;
    fields.height = 1;
    fields.frames = 2;
    const Bytes bytes =
        FlicFile(fields, {Frame({Chunk(CHUNK_FLI_COPY, Bytes(6, 7))}),
                          Frame({Chunk(CHUNK_DELTA_FLI, ByteBuilder().u16(0).u16(0).data())})});
    flic_reader* reader = nullptr;
    ASSERT_EQ(flic_open_memory(bytes.data(), bytes.size(), &reader), FLIC_OK);
    flic_damage damage[4];
    size_t count = 0;
    ASSERT_EQ(flic_check(reader, damage, 4, &count, nullptr), FLIC_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(damage[0].kind, static_cast<uint32_t>(FLIC_DAMAGE_UNDECODABLE));
    EXPECT_EQ(damage[0].frame, 1u);
    Bytes rgb(6);
    EXPECT_EQ(flic_read_page_rgb(reader, 0, FLIC_PIXELS_RGB, rgb.data(), 6, 6), FLIC_OK);
    EXPECT_EQ(rgb, Bytes(6, 7));
    // Reading the page fails for the same frame that the check has just named, while page 0 before
    // it still reads.
    EXPECT_EQ(flic_read_page_rgb(reader, 1, FLIC_PIXELS_RGB, rgb.data(), 6, 6),
              FLIC_ERROR_BAD_FORMAT);
    EXPECT_EQ(flic_close(reader), FLIC_OK);

    // Past the deep canvas's byte budget: 16384 x 16384 at two bytes a pixel.
    fields.depth = 15;
    // 16384 x 16384 is 268435456 pixels, which is not more than the pixel limit, so it takes the
    // two bytes a pixel, 536870912 bytes in all, to have this header refused.
    fields.width = 16384;
    fields.height = 16384;
    const Bytes large = FlicFile(fields, {});
    EXPECT_EQ(flic_open_memory(large.data(), large.size(), &reader), FLIC_ERROR_BAD_FORMAT);
    // Before this open the variable still held the address of the closed reader, so null shows
    // that a failed open clears the handle.
    EXPECT_EQ(reader, nullptr);
}

}  // namespace
}  // namespace flictest
