// Edits of real files written by other programs: every page that was not touched still decodes
// to the picture and palette listed for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Edits writable copies of sample files and compares the decoded pages with MD5 digests, so that
// no reference pictures are needed. ExpectedPages gives the digests of the untouched sample. A
// test applies its edit to the copy and the same change to that list, and ExpectDigests then loads
// the pages one by one. Saved pictures are hashed in the same way, so old and new pages can stand
// in one list.
struct PageDigest {
    std::string pixels;
    std::string palette;
};

// at() throws for a file that is not listed, so a misspelt name cannot pass as a file without
// pages.
std::vector<PageDigest> ExpectedPages(const std::string& file) {
    std::vector<PageDigest> list;
    for (const ExpectedSamplePage& p : ExpectedSamplePages().at(file)) {
        list.push_back({p.pictureMd5, p.paletteMd5});
    }
    return list;
}

// The page count is compared first, which keeps pages[k] in step with page k + 1. A failed ASSERT
// here leaves this helper but not the test that called it.
void ExpectDigests(const std::string& path, const std::vector<PageDigest>& pages) {
    ASSERT_EQ(HeaderOf(ReadFileBytes(path)).frames, pages.size());
    for (size_t k = 0; k < pages.size(); ++k) {
        const LoadedPage loaded = LoadPage(path, static_cast<int32_t>(k + 1));
        ASSERT_EQ(loaded.result, RESULT_SUCCESS) << "page " << k + 1;
        EXPECT_EQ(MD5Hex(loaded.pixels), pages[k].pixels) << "pixels of page " << k + 1;
        EXPECT_EQ(MD5Hex(loaded.palette), pages[k].palette) << "palette of page " << k + 1;
    }
}

std::string CopyOfSample(const TempDir& dir, const std::string& name) {
    const std::string path = dir.path(name);
    WriteFileBytes(path, ReadFileBytes(SamplePath(name)));
    // The permissions are replaced by read and write for the owner, so that the edit can open the
    // copy for writing.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
}

TEST(SampleEdits, DeletingAPageKeepsEveryOtherPage) {
    const struct {
        const char* file;
        int32_t page;
    } cases[] = {{"maxr_saveload.flc", 1}, {"maxr_saveload.flc", 12}, {"maxr_saveload.flc", 30},
                 {"pillow_2422.flc", 1},   {"pillow_2422.flc", 5},    {"animpro_ANN2.FLI", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
        TempDir dir;
        const std::string path = CopyOfSample(dir, c.file);
        std::vector<PageDigest> pages = ExpectedPages(c.file);
        ASSERT_FALSE(pages.empty());
        DeletePageRequest request{};
        request.fileName = path.c_str();
        request.pageNumber = c.page;
        ASSERT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
        // Later pages move up by one number but must keep their digests. That includes the page
        // right behind the deleted one, whose frame may have been a difference from it.
        pages.erase(pages.begin() + (c.page - 1));
        ExpectDigests(path, pages);
    }
}

TEST(SampleEdits, SavingIntoAFileWithAPrefixRecordKeepsTheOtherPages) {
    const std::vector<PageDigest> original = ExpectedPages("pillow_2422.flc");
    const FlicHeader header = HeaderOf(ReadFileBytes(SamplePath("pillow_2422.flc")));
    // The picture takes the sample's own size, since a prepared picture of another size would be
    // refused.
    const Picture picture = SeededPicture(header.width, header.height, 5);
    const PageDigest saved{MD5Hex(picture.pixels), MD5Hex(picture.palette)};
    const struct {
        const char* name;
        int32_t pageNumber;
        uint32_t saveFlags;
        uint32_t flags;
        // An index into the list, one less than the page number. The append uses 27, the place
        // behind the last of 27 pages.
        size_t at;
        bool replaces;
    } cases[] = {{"replace page 3", 3, SAVE_FLAGS_REPLACE, 0, 2, true},
                 {"replace the last page", 27, SAVE_FLAGS_REPLACE, 0, 26, true},
                 {"insert before page 1", 1, SAVE_FLAGS_INSERT, 0, 0, false},
                 {"insert before page 9", 9, SAVE_FLAGS_INSERT, 0, 8, false},
                 {"append", 0, 0, SAVE_FLAG_APPEND, 27, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = CopyOfSample(dir, "pillow_2422.flc");
        // The host also has a stamp source, so the insert before page 1 adds a stamp chunk, which
        // must not disturb the decoded pages.
        SaveHost host(picture, false, true);
        ASSERT_EQ(host.Save(path, c.pageNumber, c.saveFlags, c.flags), RESULT_SUCCESS);
        std::vector<PageDigest> pages = original;
        if (c.replaces) {
            pages[c.at] = saved;
        } else {
            pages.insert(pages.begin() + static_cast<long>(c.at), saved);
        }
        ExpectDigests(path, pages);
        const Bytes bytes = ReadFileBytes(path);
        EXPECT_EQ(HeaderOf(bytes).size, bytes.size());
    }
}

}  // namespace
}  // namespace flictest
