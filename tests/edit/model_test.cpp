// Random sequences of saves and deletions against a list of pictures: after every step the file
// holds exactly the model's pages, with a header that describes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// What the file is expected to hold. Run updates it after each step by the rules of the edit just
// made, without reading the file. Empty pages with both flags false stand for a file that has a
// header but no pages, which differs from having no file yet.
struct Model {
    std::vector<Picture> pages;
    bool closing = false;  // a closing frame follows the pages
    bool stamp = false;    // the first frame carries a PSTAMP chunk
};

// One picture size and row order, fixed for a whole run, since all pages of an animation share
// their size.
struct ModelParam {
    uint16_t width;
    uint16_t height;
    bool bottomUp;
};

// Test names may hold only letters, digits and underscores and must be unique within the suite, so
// {33, 7, true} becomes 33x7BottomUp.
std::string Name(const testing::TestParamInfo<ModelParam>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
           (info.param.bottomUp ? "BottomUp" : "TopDown");
}

class ModelTest : public testing::TestWithParam<ModelParam> {
  protected:
    // Mixes valid page numbers with ones at and past both ends. With 3 frames, about half the
    // picks fall evenly in 1 to 3, and the rest come from 0, -1, 1, 3, 4, 6 and INT32_MIN.
    int32_t PickPage(size_t frames) {
        const int32_t f = static_cast<int32_t>(frames);
        const int32_t choices[] = {0, -1, 1, f, f + 1, f + 3, INT32_MIN};
        // The test for frames comes first because an empty animation would otherwise take a
        // remainder by zero.
        if (frames > 0 && rng_() % 2 == 0) return 1 + static_cast<int32_t>(rng_() % frames);
        return choices[rng_() % std::size(choices)];
    }

    // New pictures, and now and then a copy of a page with a few pixels changed, so that
    // appended pages come out as short deltas as well as plain copies.
    Picture PickPicture(const Model& model) {
        const ModelParam p = GetParam();
        if (!model.pages.empty() && rng_() % 3 == 0) {
            Picture copy = model.pages[rng_() % model.pages.size()];
            // Zero changes gives an exact duplicate, which appended right after its original makes
            // an empty delta. The palette is copied along with the pixels.
            const uint32_t changes = rng_() % 3;
            for (uint32_t i = 0; i < changes; ++i) {
                copy.pixels[rng_() % copy.pixels.size()] = static_cast<uint8_t>(rng_());
            }
            return copy;
        }
        const uint32_t colours[] = {1, 3, 256};
        return SeededPicture(p.width, p.height, static_cast<uint32_t>(rng_()), colours[rng_() % 3]);
    }

    // The whole page list becomes one page (an empty animation takes a page whatever the mode).
    static void OnePage(Model* model, const Picture& picture, bool withStamp) {
        model->pages = {picture};
        model->closing = true;
        model->stamp = withStamp;
    }

    // The file's bytes after every step. With `keep` off the module replays the file for every
    // append instead of starting from what it kept of the file it wrote last.
    void Run(uint32_t seed, int steps, bool keep, std::vector<Bytes>* bytes) {
        // The earlier setting comes back when Run returns, also when a failed assertion leaves it
        // early.
        const KeepingAs keeping(keep);
        rng_.seed(seed);
        TempDir dir;
        const std::string path = dir.path("model.flc");
        Model model;
        // Stays true once set: deleting the last page still leaves a file with a header. Until
        // then the operation is forced to 0, as there is nothing to edit.
        bool exists = false;
        for (int step = 0; step < steps; ++step) {
            std::ostringstream what;
            what << "seed " << seed << " step " << step << ": ";
            const size_t frames = model.pages.size();
            // Of 12 draws, 0 starts a new file, 1 to 3 append, 4 to 6 insert, 7 and 8 replace, and
            // 9 to 11 delete.
            const uint32_t op = exists ? rng_() % 12 : 0;
            int32_t result = 0;
            int32_t expected = RESULT_SUCCESS;
            if (op <= 8) {
                const Picture picture = PickPicture(model);
                const bool withStamp = rng_() % 2 == 0;
                SaveHost host(picture, GetParam().bottomUp, withStamp);
                if (op == 0) {
                    // A page number of 1 or less, with the mode bits all clear or all set, is
                    // expected to start the file over and drop whatever pages it had.
                    const int32_t pages[] = {1, 0, -1};
                    const int32_t page = pages[rng_() % 3];
                    what << "new file, page " << page;
                    result = host.Save(path, page, rng_() % 2 ? SAVE_FLAGS_MODE_MASK : 0);
                    OnePage(&model, picture, withStamp);
                } else if (op <= 3) {
                    // With the flag the page number is ignored, even INT32_MIN. Without it, a
                    // number from 2 to 6 and no mode appends, also when a page of that number
                    // already exists.
                    const bool byFlag = rng_() % 2 == 0;
                    what << "append " << (byFlag ? "by flag" : "by page number");
                    result = byFlag ? host.Save(path, PickPage(frames), 0, SAVE_FLAG_APPEND)
                                    : host.Save(path, 2 + static_cast<int32_t>(rng_() % 5));
                    if (frames == 0) {
                        OnePage(&model, picture, withStamp);
                    } else {
                        // The stamp flag stays as it was: a stamp offered with a later page is not
                        // written, since only the first frame carries one.
                        model.pages.push_back(picture);
                        model.closing = true;
                    }
                } else if (op <= 6) {
                    const int32_t page = PickPage(frames);
                    what << "insert before " << page;
                    result = host.Save(path, page, SAVE_FLAGS_INSERT);
                    // Numbers below 1 insert before page 1, and numbers past the end append. With
                    // 3 frames, page 3 goes in at index 2, while 4 and 6 both add a fourth page.
                    const int64_t n = std::max<int64_t>(page, 1);
                    if (frames == 0) {
                        OnePage(&model, picture, withStamp);
                    } else if (n > static_cast<int64_t>(frames)) {
                        model.pages.push_back(picture);
                        model.closing = true;
                    } else {
                        model.pages.insert(model.pages.begin() + (n - 1), picture);
                        // The new page is now the first frame, so its own stamp, or lack of one,
                        // replaces the old state.
                        if (n == 1) model.stamp = withStamp;
                    }
                } else {
                    const int32_t page = PickPage(frames);
                    what << "replace " << page;
                    result = host.Save(path, page, SAVE_FLAGS_REPLACE);
                    if (frames == 0) {
                        OnePage(&model, picture, withStamp);
                    } else {
                        // Unlike an insert, a replace never adds a page: with 3 frames, 6 means
                        // page 3 and -1 means page 1. The empty case is handled above, so the
                        // upper limit is at least 1.
                        const int64_t n =
                            std::clamp<int64_t>(page, 1, static_cast<int64_t>(frames));
                        model.pages[n - 1] = picture;
                        if (n == 1) model.stamp = withStamp;
                        if (n == static_cast<int64_t>(frames)) {
                            model.closing = true;
                        }
                    }
                }
                EXPECT_EQ(host.cleanupCalls, 0) << what.str();
                EXPECT_EQ(host.prepareMismatches, 0) << what.str();
                exists = true;
            } else {
                const int32_t page = PickPage(frames);
                what << "delete " << page;
                DeletePageRequest request{};
                request.fileName = path.c_str();
                request.pageNumber = page;
                result = fltDeletePage(&request);
                const int64_t f = static_cast<int64_t>(frames);
                // A refused deletion must leave the file alone, so the model is not touched and
                // the checks below still run. A lone page is exempt from the range test: it goes
                // whatever number is asked for.
                if (frames == 0 || (frames > 1 && page < 1)) {
                    expected = RESULT_BAD_FORMAT;
                } else if (frames == 1) {
                    model = Model{};
                } else if (page == f) {
                    model.pages.pop_back();  // a closing frame stays, now from the new last page
                } else if (page > f) {
                    if (model.closing) {
                        model.pages.pop_back();  // the closing frame takes its place, in full
                    } else {
                        expected = RESULT_READ_FAILED;
                    }
                } else {
                    model.pages.erase(model.pages.begin() + (page - 1));
                    // The stamp went with the deleted frame, and the page that moves up to first
                    // place has none.
                    if (page == 1) model.stamp = false;
                }
            }
            SCOPED_TRACE(what.str());
            // A failed assertion returns from Run only, so the caller has to check HasFailure
            // itself.
            ASSERT_EQ(result, expected);
            ExpectAnimation(path, model.pages, model.closing);
            if (model.closing) ExpectClosingLoopsToFirstPage(path, model.pages);
            ExpectStamp(path, model);
            // Refused deletions add an entry too, so the index in this list equals the step
            // number.
            bytes->push_back(ReadFileBytes(path));
            // Later steps build on this file, so going on after a mismatch would only report its
            // consequences.
            if (HasFailure()) return;
        }
    }

    // Walks the closing frame's record as well, so a stamp copied into it or into a later page
    // fails. The wanted stamp must occur once and be the frame's first chunk.
    static void ExpectStamp(const std::string& path, const Model& model) {
        const FileLayout layout = ReadLayout(ReadWholeFile(path));
        for (size_t k = 0; k < layout.records.size(); ++k) {
            const std::vector<uint16_t> types = layout.records[k].ChunkTypes();
            const size_t stamps =
                static_cast<size_t>(std::count(types.begin(), types.end(), CHUNK_PSTAMP));
            const bool wanted = k == 0 && model.stamp && !model.pages.empty();
            EXPECT_EQ(stamps, wanted ? 1u : 0u) << "record " << k;
            if (wanted) {
                EXPECT_EQ(types.front(), CHUNK_PSTAMP);
            }
        }
    }

    // Drives both the choice of edits and the pictures. Draws must depend only on the seed and the
    // model, never on `keep`; otherwise the two runs would make different edits and their bytes
    // could not be compared.
    std::mt19937 rng_;
};

// Plays each seed's 200 steps twice, with keeping on and then off. Each run is checked against the
// model, then the two are compared byte for byte, which also catches files that decode alike but
// are encoded differently.
TEST_P(ModelTest, RandomEditsKeepTheFileEqualToTheModel) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        std::vector<Bytes> kept;
        Run(seed, 200, true, &kept);
        if (HasFailure()) return;
        std::vector<Bytes> replayed;
        Run(seed, 200, false, &replayed);
        if (HasFailure()) return;
        ASSERT_EQ(kept.size(), replayed.size());
        for (size_t step = 0; step < kept.size(); ++step) {
            ASSERT_EQ(kept[step], replayed[step]) << "seed " << seed << " step " << step;
        }
    }
}

// The odd widths leave a single byte over after the two-byte words of a delta, and width 8 does
// not. At 1 x 1 each pixel change hits the same pixel.
INSTANTIATE_TEST_SUITE_P(Sizes, ModelTest,
                         testing::Values(ModelParam{5, 3, false}, ModelParam{5, 3, true},
                                         ModelParam{8, 4, false}, ModelParam{8, 4, true},
                                         ModelParam{1, 1, false}, ModelParam{1, 1, true},
                                         ModelParam{33, 7, false}, ModelParam{33, 7, true}),
                         Name);

}  // namespace
}  // namespace flictest
