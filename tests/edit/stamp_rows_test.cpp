// The postage stamp of a saved first frame is the same way up as the page, whichever way the
// host stores the rows of its source.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// The stamp's pixels as stored in the file's first frame.
Bytes StampPixels(const std::string& path) {
    const Bytes file = ReadFileBytes(path);
    const FileLayout layout = ReadLayout(file);
    if (layout.records.empty() || layout.records[0].chunks.empty()) return {};
    const ChunkInfo& chunk = layout.records[0].chunks[0];
    if (chunk.type != CHUNK_PSTAMP) return {};
    constexpr size_t kPixelsAt = 18;  // chunk header, stamp header, sub-chunk header
    return Bytes(file.begin() + chunk.offset + kPixelsAt, file.begin() + chunk.offset + chunk.size);
}

// Rows of one colour each, every row another colour, so a stamp upside down cannot match.
Picture StripedPicture(uint16_t width, uint16_t height) {
    Picture p = SeededPicture(width, height, 5);
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t x = 0; x < width; ++x)
            p.pixels[size_t{y} * width + x] = static_cast<uint8_t>(y);
        // Colours far apart on the cube, so that neighbouring rows keep distinct indices.
        p.palette[3 * y] = static_cast<uint8_t>(y % 2 ? 255 : 0);
        p.palette[3 * y + 1] = static_cast<uint8_t>(y * 40);
        p.palette[3 * y + 2] = static_cast<uint8_t>(255 - y * 40);
    }
    return p;
}

TEST(StampRows, StampOfABottomUpSourceIsTheSameWayUpAsItsPage) {
    const struct {
        uint16_t width, height;
        size_t stampWidth, stampHeight;
    } cases[] = {{9, 6, 9, 6}, {200, 126, 100, 63}};  // stored as it is, and scaled
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Picture picture = StripedPicture(c.width, c.height);
        Bytes stamps[2];
        for (const bool bottomUp : {false, true}) {
            SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
            TempDir dir;
            const std::string path = dir.path("stamp.flc");
            SaveHost host(picture, bottomUp, true);
            ASSERT_EQ(host.Save(path), RESULT_SUCCESS);
            stamps[bottomUp] = StampPixels(path);
            ASSERT_EQ(stamps[bottomUp].size(), c.stampWidth * c.stampHeight);
            int32_t result = 0;
            EXPECT_EQ(LoadedPicture(path, 1, &result).pixels, picture.pixels);
            EXPECT_EQ(result, RESULT_SUCCESS);
        }
        EXPECT_EQ(stamps[1], stamps[0]);
        // Top row first: every stamp row is one colour and the first differs from the last.
        const Bytes& stamp = stamps[0];
        EXPECT_NE(stamp.front(), stamp.back());
        for (size_t y = 0; y < c.stampHeight; ++y) {
            for (size_t x = 1; x < c.stampWidth; ++x) {
                EXPECT_EQ(stamp[y * c.stampWidth + x], stamp[y * c.stampWidth]) << y;
            }
        }
    }
}

}  // namespace
}  // namespace flictest
