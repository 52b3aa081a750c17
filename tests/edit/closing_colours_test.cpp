// The closing frame of a saved file brings page 1 back in page 1's own colours: it carries
// page 1's palette whenever the last page has another one, and nothing more when they agree.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 7;
constexpr uint16_t kH = 5;
const std::vector<uint16_t> kDeltaOnly = {CHUNK_DELTA_FLC};
const std::vector<uint16_t> kPaletteAndDelta = {CHUNK_COLOR_256, CHUNK_DELTA_FLC};

// The closing frame's chunk types, and the palette it carries (empty without one).
struct ClosingFrame {
    std::vector<uint16_t> types;
    Bytes palette;
};

ClosingFrame ClosingOf(const std::string& path) {
    const Bytes file = ReadFileBytes(path);
    const FileLayout layout = ReadLayout(file);
    ClosingFrame c;
    if (layout.records.size() != size_t{layout.header.frames} + 1) return c;
    const RecordInfo& closing = layout.records.back();
    c.types = closing.ChunkTypes();
    if (!closing.chunks.empty() && closing.chunks[0].type == CHUNK_COLOR_256) {
        constexpr size_t kColoursAt = 10;  // chunk header, packet count, skip and count bytes
        const size_t at = closing.chunks[0].offset + kColoursAt;
        c.palette = Bytes(file.begin() + at, file.begin() + at + kPaletteBytes);
    }
    return c;
}

std::vector<Picture> SharingColours(std::vector<Picture> pages) {
    for (Picture& p : pages) p.palette = pages.front().palette;
    return pages;
}

TEST(ClosingColours, EveryWriterOfAClosingFrameCarriesPageOnesPaletteWhenItDiffers) {
    const struct {
        const char* name;
        std::vector<Picture> pages;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"one page", SeededPictures(kW, kH, 1, 3), kDeltaOnly},
        {"pages of one palette", SharingColours(SeededPictures(kW, kH, 3, 3)), kDeltaOnly},
        {"pages of their own palettes", SeededPictures(kW, kH, 3, 3), kPaletteAndDelta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("loop.flc");
        const std::vector<Picture> pages = SaveAnimation(path, c.pages);
        ExpectAnimation(path, pages, true);
        ExpectClosingLoopsToFirstPage(path, pages);
        const ClosingFrame closing = ClosingOf(path);
        EXPECT_EQ(closing.types, c.expected);
        if (c.expected == kPaletteAndDelta) {
            EXPECT_EQ(closing.palette, pages.front().palette);
        }
    }
}

TEST(ClosingColours, ReplacingTheLastPageFollowsTheColoursOfTheNewLastPage) {
    TempDir dir;
    const std::string path = dir.path("replace.flc");
    std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 40));
    ASSERT_EQ(ClosingOf(path).types, kPaletteAndDelta);
    // A last page in page 1's colours needs no palette to come back.
    Picture same = SeededPicture(kW, kH, 77);
    same.palette = pages.front().palette;
    SaveHost host(same);
    ASSERT_EQ(host.Save(path, 3, SAVE_FLAGS_REPLACE), RESULT_SUCCESS);
    pages.back() = same;
    ExpectAnimation(path, pages, true);
    ExpectClosingLoopsToFirstPage(path, pages);
    EXPECT_EQ(ClosingOf(path).types, kDeltaOnly);
}

TEST(ClosingColours, DeletingPastTheLastPageLeavesPageOneInItsOwnColours) {
    TempDir dir;
    const std::string path = dir.path("past.flc");
    std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 2, 50));
    DeletePageRequest request{};
    request.fileName = path.c_str();
    request.pageNumber = 3;
    ASSERT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
    pages.pop_back();
    ExpectAnimation(path, pages, true);
    // The closing frame became a full frame of what it showed: page 1, pixels and palette.
    ExpectClosingLoopsToFirstPage(path, pages);
}

}  // namespace
}  // namespace flictest
