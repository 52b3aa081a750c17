// The bound on a frame's size that an edit keeps undo copies and reserves room by: pictures
// chosen to make each packer write its longest lines still give frames within it.
#include <gtest/gtest.h>

#include <functional>

#include "edit/edit_journal.h"
#include "tests/support/edit_layout.h"

namespace flictest {
namespace {

Picture Patterned(uint16_t width, uint16_t height, uint32_t seed,
                  const std::function<uint8_t(uint32_t x, uint32_t y)>& pixel) {
    Picture p = SeededPicture(width, height, seed);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) p.pixels[y * width + x] = pixel(x, y);
    }
    return p;
}

TEST(FrameBytesBound, HoldsForTheLongestLines) {
    // Odd widths carry the last byte in an op word of its own.
    const struct { uint16_t width, height; } sizes[] = {{7, 5}, {64, 9}, {131, 3}};
    for (const auto& size : sizes) {
        const uint16_t w = size.width;
        const uint16_t h = size.height;
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        // Pairs and singles alternate (short runs are what cost a run packer most), then every
        // other word changes from page to page (the costliest delta), then noise.
        const std::vector<Picture> pages = {
            Patterned(w, h, 1, [](uint32_t x, uint32_t y) { return (x + y) % 3 == 2 ? 9 : 4; }),
            Patterned(w, h, 2, [](uint32_t x, uint32_t) { return (x / 2) % 2 == 0 ? 200 : 4; }),
            Patterned(w, h, 3, [](uint32_t x, uint32_t y) { return (x / 2 + y) % 2 ? 9 : 1; }),
            SeededPicture(w, h, 4),
            Patterned(w, h, 5, [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x); }),
        };
        TempDir dir;
        const std::string path = dir.path("bound.flc");
        SaveAnimation(path, pages, true);
        const FileLayout layout = ReadLayout(ReadWholeFile(path));
        ASSERT_EQ(layout.records.size(), pages.size() + 1);
        for (size_t k = 0; k < layout.records.size(); ++k) {
            const RecordInfo& record = layout.records[k];
            uint32_t stamp = 0;
            for (const ChunkInfo& chunk : record.chunks) {
                if (chunk.type == CHUNK_PSTAMP) stamp = chunk.size;
            }
            EXPECT_LE(record.size, FrameBytesBound(w, h, stamp)) << "record at " << record.offset;
            // Pages 2 on were appended; the closing frame is not.
            if (k > 0 && k < pages.size()) {
                EXPECT_LE(record.size, AppendedFrameBytesBound(w, h)) << "page " << k + 1;
            }
        }
    }
}

}  // namespace
}  // namespace flictest
