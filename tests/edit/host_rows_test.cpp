// The host's row callback is asked for each row of the page once a save, whatever the mode and
// however many times the page is encoded (a delta, the picture it falls back to, the closing
// frame's delta back to page 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 9;
constexpr uint16_t kH = 6;

struct RowScenario {
    const char* name;
    size_t pages;  // of the file before; 0: no file
    bool emptied;  // its only page deleted: a header without pages
    int32_t pageNumber;
    uint32_t saveFlags;
    uint32_t flags;
    bool repeatLast;  // the saved page repeats the last page: an empty delta
};

const RowScenario kRowScenarios[] = {
    {"new file", 0, false, 1, 0, 0, false},
    {"rewrite as one page", 3, false, 1, 0, 0, false},
    {"replace page 1", 3, false, 1, SAVE_FLAGS_REPLACE, 0, false},
    {"replace inner page", 3, false, 2, SAVE_FLAGS_REPLACE, 0, false},
    {"replace last page", 3, false, 3, SAVE_FLAGS_REPLACE, 0, false},
    {"replace the only page", 1, false, 1, SAVE_FLAGS_REPLACE, 0, false},
    {"replace in an empty animation", 1, true, 1, SAVE_FLAGS_REPLACE, 0, false},
    {"insert before page 1", 2, false, 1, SAVE_FLAGS_INSERT, 0, false},
    {"insert inner page", 3, false, 2, SAVE_FLAGS_INSERT, 0, false},
    // Noise against noise: the delta outgrows the picture and the page goes as FLI_COPY.
    {"append falling back to the picture", 2, false, 0, 0, SAVE_FLAG_APPEND, false},
    {"append a delta", 2, false, 5, 0, 0, true},
    {"append to an empty animation", 1, true, 0, 0, SAVE_FLAG_APPEND, false},
};

TEST(HostRows, EachRowIsFetchedOnceASave) {
    for (const bool keeping : {false, true}) {
        const KeepingAs keep(keeping);
        for (const bool bottomUp : {false, true}) {
            for (const RowScenario& s : kRowScenarios) {
                SCOPED_TRACE(testing::Message() << s.name << (keeping ? ", kept" : ", replayed")
                                                << (bottomUp ? ", bottom up" : ""));
                TempDir dir;
                const std::string path = dir.path("rows.flc");
                const std::vector<Picture> pages = SeededPictures(kW, kH, s.pages, 30);
                if (s.pages > 0) {
                    SaveAnimation(path, pages, false);
                    if (s.emptied) {
                        DeletePageRequest request{};
                        request.fileName = path.c_str();
                        request.pageNumber = 1;
                        ASSERT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
                    }
                }
                const Picture picture = s.repeatLast ? pages.back() : SeededPicture(kW, kH, 77);
                SaveHost host(picture, bottomUp);
                ASSERT_EQ(host.Save(path, s.pageNumber, s.saveFlags, s.flags), RESULT_SUCCESS);
                // The rows in the order the module visits them, each once.
                std::vector<int32_t> expected(kH);
                std::iota(expected.begin(), expected.end(), 0);
                if (bottomUp) std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(host.rowIndices, expected);
                // A second append to the file just written takes the kept path when keeping.
                if (s.flags == SAVE_FLAG_APPEND) {
                    SaveHost again(SeededPicture(kW, kH, 78), bottomUp);
                    ASSERT_EQ(again.Save(path, 0, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
                    EXPECT_EQ(again.rowIndices, expected) << "the append after it";
                }
            }
        }
    }
}

}  // namespace
}  // namespace flictest
