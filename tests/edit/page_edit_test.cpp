// Replacing, inserting and appending a page in an existing file.
#include <gtest/gtest.h>

#include <cstring>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Edits pages of existing animations through fltSave, by way of SaveHost, and through
// fltDeletePage, then compares the file with a list of pictures that went through the same edit. A
// frame may be stored as a difference from the page before it, so an edit also has to deal with
// the page behind the edited one, and with the closing frame that leads from the last page back to
// page 1. ExpectAnimation checks the pages and ExpectClosingLoopsToFirstPage the loop. Where
// frames should survive untouched, layouts taken before and after the edit are compared byte for
// byte, and sums over the frame sizes show that nothing else was added.
constexpr uint16_t kW = 8;
constexpr uint16_t kH = 4;
// The 32 raw pixels plus the frame header, the palette chunk and the header of the copy chunk.
constexpr uint32_t kFullFrame = kW * kH + kFullFrameOverhead;
// Such a frame brings its own colours and pixels, so it decodes correctly whatever page stands
// before it.
const std::vector<uint16_t> kFullFrameChunks = {CHUNK_COLOR_256, CHUNK_FLI_COPY};

TEST(ReplacePage, PageNumberTable) {
    // 0 or less replaces page 1; past the end replaces the last page and does not append.
    const struct {
        int32_t pageNumber;
        // Counted from 1 like pageNumber, hence the - 1 where it indexes the list.
        size_t replaced;
    } cases[] = {{0, 1}, {-2, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageNumber);
        TempDir dir;
        const std::string path = dir.path("replace.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 10));
        const Picture picture = SeededPicture(kW, kH, 99);
        SaveHost host(picture);
        ASSERT_EQ(host.Save(path, c.pageNumber, SAVE_FLAGS_REPLACE), RESULT_SUCCESS);
        EXPECT_EQ(host.cleanupCalls, 0);
        pages[c.replaced - 1] = picture;
        ExpectAnimation(path, pages, true);
        // Page 3 is where the closing frame starts from, so replacing it makes the old closing
        // frame wrong.
        if (c.replaced == pages.size()) ExpectClosingLoopsToFirstPage(path, pages);
    }
}

// Page 3 may be stored as a difference from the old page 2, and its old bytes would then decode to
// a wrong picture once page 2 changes. It is therefore written anew as a full frame. Its picture
// stays the same, so the frames from page 4 on still build on what they expect and can be kept as
// they are.
TEST(ReplacePage, InnerPageRewritesTheNextAsAFullFrameAndLeavesTheRest) {
    TempDir dir;
    const std::string path = dir.path("inner.flc");
    std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 5, 20));
    const Bytes before = ReadFileBytes(path);
    const FileLayout old = ReadLayout(before);
    SaveHost host(SeededPicture(kW, kH, 77));
    ASSERT_EQ(host.Save(path, 2, SAVE_FLAGS_REPLACE), RESULT_SUCCESS);
    pages[1] = host.picture();
    ExpectAnimation(path, pages, true);

    const Bytes after = ReadFileBytes(path);
    const FileLayout now = ReadLayout(after);
    EXPECT_EQ(now.header.frames, 5);
    // Indices 1 and 2 are the replaced page 2 and the page 3 behind it.
    for (size_t k : {1u, 2u}) {
        EXPECT_EQ(now.records[k].ChunkTypes(), kFullFrameChunks);
        EXPECT_EQ(now.records[k].size, kFullFrame);
    }
    // Pages 4, 5 and the closing frame keep their bytes; they only move.
    for (size_t k = 3; k < old.records.size(); ++k) {
        EXPECT_EQ(RecordBytes(after, now.records[k]), RecordBytes(before, old.records[k]));
    }
    // The distance between the old frames at index 1 and index 3 is the room that pages 2 and 3
    // took up. Two full frames now stand there.
    EXPECT_EQ(after.size(),
              before.size() + 2 * kFullFrame - (old.records[3].offset - old.records[1].offset));
}

// The file starts out with a stamp in both runs. It is not carried over: without a stamp source
// the new page 1 has none, since the old stamp would show the old picture.
TEST(ReplacePage, FirstPageCarriesTheStampOnlyWithAStampSource) {
    for (const bool withStamp : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("first.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(33, 7, 3, 30), true);
        const Bytes before = ReadFileBytes(path);
        const FileLayout old = ReadLayout(before);
        SaveHost host(SeededPicture(33, 7, 31), false, withStamp);
        ASSERT_EQ(host.Save(path, 1, SAVE_FLAGS_REPLACE), RESULT_SUCCESS);
        pages[0] = host.picture();
        ExpectAnimation(path, pages, true);
        const Bytes after = ReadFileBytes(path);
        const FileLayout now = ReadLayout(after);
        const std::vector<uint16_t> first =
            withStamp ? std::vector<uint16_t>{CHUNK_PSTAMP, CHUNK_COLOR_256, CHUNK_FLI_COPY}
                      : kFullFrameChunks;
        EXPECT_EQ(now.records[0].ChunkTypes(), first);
        // The closing frame now leads back to the new page 1; the page behind it is unchanged.
        ExpectClosingLoopsToFirstPage(path, pages);
        // Index 2 is page 3. Page 2 is left out of this comparison because it depends on page 1
        // and is written anew.
        EXPECT_EQ(RecordBytes(after, now.records[2]), RecordBytes(before, old.records[2]));
    }
}

TEST(PageEdits, WritersOfANewClosingFrameCutTheFileBehindIt) {
    // Bytes behind `size` (here junk after the closing frame) would otherwise survive behind the
    // new closing frame.
    const struct {
        const char* name;
        int32_t pageNumber;
        uint32_t saveFlags;
        uint32_t flags;
        bool appends;
    } cases[] = {{"replace the last page", 2, SAVE_FLAGS_REPLACE, 0, false},
                 {"replace past the end", 7, SAVE_FLAGS_REPLACE, 0, false},
                 {"append", 0, 0, SAVE_FLAG_APPEND, true},
                 {"insert past the end", 3, SAVE_FLAGS_INSERT, 0, true}};
    // The file has 2 pages, so replacing page 7 falls back to page 2, while inserting at 3 is just
    // past the end and appends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("cut.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 2, 40));
        Bytes bytes = ReadFileBytes(path);
        // The size field in the header is not raised, so the junk lies outside the animation that
        // the header describes.
        bytes.insert(bytes.end(), 3000, 0xA5);
        WriteFileBytes(path, bytes);
        const Picture plain = SeededPicture(kW, kH, 41, 1);
        SaveHost host(plain);
        ASSERT_EQ(host.Save(path, c.pageNumber, c.saveFlags, c.flags), RESULT_SUCCESS);
        if (c.appends) {
            pages.push_back(plain);
        } else {
            pages.back() = plain;
        }
        ExpectAnimation(path, pages, true);
        ExpectClosingLoopsToFirstPage(path, pages);
    }
}

// Every edit of page 1 or the last page, on a file with a closing frame and on one without: the
// closing frame afterwards leads from the last page back to page 1, in page 1's colours; a file
// that had none gets none, except from the writers that always write one (append, and replacing
// the last page).
TEST(PageEdits, EditsOfTheFirstOrLastPageKeepTheClosingFrameTrue) {
    const struct {
        const char* name;
        int32_t pageNumber;
        uint32_t saveFlags;  // 0xFFFF: a deletion
        uint32_t flags;
        bool alwaysCloses;
    } cases[] = {{"replace page 1", 1, SAVE_FLAGS_REPLACE, 0, false},
                 {"replace the last page", 3, SAVE_FLAGS_REPLACE, 0, true},
                 {"insert before page 1", 1, SAVE_FLAGS_INSERT, 0, false},
                 {"insert inner page", 2, SAVE_FLAGS_INSERT, 0, false},
                 {"append", 0, 0, SAVE_FLAG_APPEND, true},
                 {"delete page 1", 1, 0xFFFF, 0, false},
                 {"delete the last page", 3, 0xFFFF, 0, false}};
    for (const bool closing : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (closing ? "" : ", no closing frame"));
            TempDir dir;
            const std::string path = dir.path("loop.flc");
            std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 80), true);
            if (!closing) DropClosingFrame(path);
            const Picture picture = SeededPicture(kW, kH, 89);
            // If the two palettes were equal, a closing frame left in the colours of the old page
            // 1 would go unnoticed.
            ASSERT_NE(picture.palette, pages.front().palette);
            if (c.saveFlags == 0xFFFF) {
                DeletePageRequest request{};
                request.fileName = path.c_str();
                request.pageNumber = c.pageNumber;
                ASSERT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
                pages.erase(pages.begin() + (c.pageNumber - 1));
            } else {
                SaveHost host(picture);
                ASSERT_EQ(host.Save(path, c.pageNumber, c.saveFlags, c.flags), RESULT_SUCCESS);
                // The append has to be recognised by its flags before pageNumber is used: its
                // pageNumber is 0, which would give the index -1 below.
                if (c.flags == SAVE_FLAG_APPEND) {
                    pages.push_back(picture);
                } else if (c.saveFlags == SAVE_FLAGS_INSERT) {
                    pages.insert(pages.begin() + (c.pageNumber - 1), picture);
                } else {
                    pages[static_cast<size_t>(c.pageNumber - 1)] = picture;
                }
            }
            const bool closes = closing || c.alwaysCloses;
            ExpectAnimation(path, pages, closes);
            if (closes) ExpectClosingLoopsToFirstPage(path, pages);
        }
    }
}

TEST(InsertPage, PageNumberTable) {
    // 0 or less inserts before page 1; past the end, F + 1 included, appends.
    const struct {
        int32_t pageNumber;
        size_t position;  // index of the new page
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageNumber);
        TempDir dir;
        const std::string path = dir.path("insert.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 50));
        const Bytes before = ReadFileBytes(path);
        const FileLayout old = ReadLayout(before);
        SaveHost host(SeededPicture(kW, kH, 59));
        ASSERT_EQ(host.Save(path, c.pageNumber, SAVE_FLAGS_INSERT), RESULT_SUCCESS);
        pages.insert(pages.begin() + static_cast<long>(c.position), host.picture());
        ExpectAnimation(path, pages, true);
        const Bytes after = ReadFileBytes(path);
        const FileLayout now = ReadLayout(after);
        // Position 3 is an append. No old page is pushed back and the new one need not be a full
        // frame, so the checks below do not apply.
        if (c.position == 3) {
            ExpectClosingLoopsToFirstPage(path, pages);
            continue;
        }
        // The new page and the old page it pushed back are full frames; the file grows by two
        // full frames less the old frame. The closing frame is rewritten only for a new page 1,
        // which it must lead back to.
        EXPECT_EQ(now.records[c.position].ChunkTypes(), kFullFrameChunks);
        EXPECT_EQ(now.records[c.position + 1].ChunkTypes(), kFullFrameChunks);
        if (c.position == 0) {
            ExpectClosingLoopsToFirstPage(path, pages);
        } else {
            // The closing frame was at index 3 and is now at index 4. An insert at position 1 or 2
            // changes neither the first nor the last picture, so its bytes must stay the same.
            EXPECT_EQ(RecordBytes(after, now.records[4]), RecordBytes(before, old.records[3]));
        }
        // The closing frames are taken off both sides because a new page 1 can change their
        // length. For position 1 the rest must grow by two full frames less the old frame of page
        // 2, which was written anew.
        EXPECT_EQ(
            after.size() - now.records[4].size,
            before.size() - old.records[3].size + 2 * kFullFrame - old.records[c.position].size);
    }
}

TEST(InsertPage, BeforePageOneMovesTheStampToTheNewFirstFrameOrDropsIt) {
    for (const bool withStamp : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("stamp.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(33, 7, 2, 60), true);
        const Bytes before = ReadFileBytes(path);
        const FileLayout old = ReadLayout(before);
        ASSERT_EQ(old.records[0].chunks[0].type, CHUNK_PSTAMP);
        const uint32_t oldStamp = old.records[0].chunks[0].size;
        SaveHost host(SeededPicture(33, 7, 69), false, withStamp);
        ASSERT_EQ(host.Save(path, 0, SAVE_FLAGS_INSERT), RESULT_SUCCESS);
        pages.insert(pages.begin(), host.picture());
        ExpectAnimation(path, pages, true);

        const Bytes after = ReadFileBytes(path);
        const FileLayout now = ReadLayout(after);
        // Without a stamp source the first chunk is the palette, and its size must not be counted
        // as that of a stamp.
        const uint32_t newStamp = withStamp ? now.records[0].chunks[0].size : 0;
        EXPECT_EQ(now.records[0].chunks.front().type == CHUNK_PSTAMP, withStamp);
        EXPECT_EQ(now.records[1].ChunkTypes(), kFullFrameChunks);
        // The old page 1 now stands at index 1, so a stamp copied along with it would be found
        // here.
        for (size_t k = 1; k < now.records.size(); ++k) {
            for (const ChunkInfo& chunk : now.records[k].chunks) {
                EXPECT_NE(chunk.type, CHUNK_PSTAMP) << "a stamp outside the first frame";
            }
        }
        ExpectClosingLoopsToFirstPage(path, pages);
        const uint32_t picture = 33 * 7;
        // oldStamp cancels out, so the whole old first frame goes. Two full frames of 33 * 7 + 800
        // bytes come in, 2062 together, plus the new stamp if there is one. The 800 bytes are 16
        // for the frame header, 778 for the palette chunk and 6 for the header of the copy chunk.
        // The closing frames are left out on both sides, as their lengths may differ.
        EXPECT_EQ(after.size() - now.records[3].size, before.size() - old.records[2].size -
                                                          oldStamp + newStamp + 2 * picture + 1600 -
                                                          (old.records[0].size - oldStamp));
    }
}

// An appended page takes the place of the closing frame in the order of frames, and a new closing
// frame is written behind it. The pixels are stored as a delta or as a plain copy, depending on
// the picture.
TEST(AppendPage, IdenticalPageIsAnEmptyDeltaAndANoisyOneAPlainCopy) {
    TempDir dir;
    const std::string path = dir.path("append.flc");
    const Picture plain = SeededPicture(kW, kH, 70, 1);
    std::vector<Picture> pages = SaveAnimation(path, {plain});

    SaveHost same(plain);
    ASSERT_EQ(same.Save(path, 0, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
    pages.push_back(plain);
    FileLayout layout = ReadLayout(ReadFileBytes(path));
    EXPECT_EQ(layout.records[1].ChunkTypes(),
              (std::vector<uint16_t>{CHUNK_COLOR_256, CHUNK_DELTA_FLC}));
    // The 8 bytes are the 6-byte chunk header and a line count of 0. The palette chunk is written
    // although the colours did not change, unlike in the closing frame of a one-page file.
    EXPECT_EQ(layout.records[1].chunks[1].size, 8u);
    EXPECT_EQ(layout.records[1].size, kAppendedFrameOverhead + 8);

    const Picture noisy = SeededPicture(kW, kH, 71);
    SaveHost other(noisy);
    ASSERT_EQ(other.Save(path, 0, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
    pages.push_back(noisy);
    layout = ReadLayout(ReadFileBytes(path));
    EXPECT_EQ(layout.records[2].ChunkTypes(),
              (std::vector<uint16_t>{CHUNK_COLOR_256, CHUNK_FLI_COPY}));
    // That is 32 raw pixels and the 6-byte chunk header, 38 bytes.
    EXPECT_EQ(layout.records[2].chunks[1].size, kW * kH + kChunkHeaderSize);
    ExpectAnimation(path, pages, true);
    ExpectClosingLoopsToFirstPage(path, pages);
}

TEST(AppendPage, PageNumberAboveOneAppendsAndTheClosingFrameFollows) {
    TempDir dir;
    const std::string path = dir.path("append2.flc");
    std::vector<Picture> pages = SaveAnimation(path, SeededPictures(5, 3, 2, 80));
    // The page number stays at 2 while the file grows from 2 pages to 5, so a save that took it
    // for a position would put the new page in the wrong place.
    for (uint32_t seed = 90; seed < 93; ++seed) {
        SaveHost host(SeededPicture(5, 3, seed));
        // With the whole mode mask set the save is neither a replace nor an insert, and it
        // appends.
        ASSERT_EQ(host.Save(path, 2, SAVE_FLAGS_MODE_MASK), RESULT_SUCCESS);
        pages.push_back(host.picture());
        ExpectAnimation(path, pages, true);
        ExpectClosingLoopsToFirstPage(path, pages);
    }
}

TEST(AppendPage, FileWithoutClosingFrameGetsOne) {
    TempDir dir;
    const std::string path = dir.path("noclose.flc");
    HeaderFields fields;
    fields.width = kW;
    fields.height = kH;
    fields.frames = 1;
    const Picture first = SeededPicture(kW, kH, 100);
    WriteFileBytes(
        path,
        FlicFile(fields, {Frame({FullPaletteChunk(first.palette), CopyChunk(first.pixels)})}));
    const Picture next = SeededPicture(kW, kH, 101);
    SaveHost host(next);
    // Page number 2 appends even without a mode or an append flag; 1 or less would start the
    // animation over.
    ASSERT_EQ(host.Save(path, 2), RESULT_SUCCESS);
    // The hand-made header's oframe2 was 0; appending keeps it, so fix the expectation there.
    const FileLayout layout = ReadLayout(ReadFileBytes(path));
    // The records are page 1, page 2 and the closing frame that the file did not have before.
    ASSERT_EQ(layout.records.size(), 3u);
    for (size_t k = 1; k <= 2; ++k) {
        int32_t result = 0;
        const Picture loaded = LoadedPicture(path, static_cast<int32_t>(k), &result);
        ASSERT_EQ(result, RESULT_SUCCESS);
        EXPECT_EQ(loaded.pixels, (k == 1 ? first : next).pixels);
    }
    EXPECT_EQ(layout.header.size, ReadFileBytes(path).size());
    ExpectClosingLoopsToFirstPage(path, {first, next});
}

// Page 2 padded far beyond its chunks: the full frames an edit writes in its place are smaller
// than the frames they replace, so the tail moves towards the start and the file shrinks.
TEST(PageEdits, FramesSmallerThanTheOnesTheyReplaceShrinkTheFile) {
    const std::vector<Picture> pages = SeededPictures(kW, kH, 3, 140);
    const Picture fresh = SeededPicture(kW, kH, 150);
    const struct {
        const char* name;
        int32_t page;
        uint32_t saveFlags;
        // Selects fltDeletePage; saveFlags is then not used.
        bool erase;
        std::vector<Picture> after;
    } cases[] = {
        {"insert before page 2",
         2,
         SAVE_FLAGS_INSERT,
         false,
         {pages[0], fresh, pages[1], pages[2]}},
        {"replace page 2", 2, SAVE_FLAGS_REPLACE, false, {pages[0], fresh, pages[2]}},
        {"replace page 1", 1, SAVE_FLAGS_REPLACE, false, {fresh, pages[1], pages[2]}},
        {"delete page 1", 1, 0, true, {pages[1], pages[2]}},
    };
    // Two full frames take 2 * 832 = 1664 bytes, far less than the padding alone, so the file must
    // shrink even when an edit writes two of them.
    constexpr uint32_t kPadding = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("padded.flc");
        SaveAnimation(path, pages);
        Bytes bytes = ReadFileBytes(path);
        const FileLayout before = ReadLayout(bytes);
        ASSERT_EQ(before.records.size(), 4u);
        const RecordInfo& second = before.records[1];
        // The zeros go behind the last chunk of page 2 while its chunk count stays the same. The
        // offsets come from the layout read earlier, which this insertion does not alter.
        bytes.insert(bytes.begin() + second.offset + second.size, kPadding, 0);
        const uint32_t size = second.size + kPadding;
        // The frame's size field has to cover the padding, or a reader would take the zeros for
        // the start of the next frame. The length at the start of the file grows by the same
        // amount below.
        std::memcpy(&bytes[second.offset], &size, sizeof(size));
        const auto length = static_cast<uint32_t>(bytes.size());
        std::memcpy(&bytes[0], &length, sizeof(length));
        WriteFileBytes(path, bytes);
        // This checks the set-up before the edit: the padded file must still divide into three
        // pages and a closing frame.
        ASSERT_EQ(ReadLayout(bytes).records.size(), 4u);

        if (c.erase) {
            DeletePageRequest request{};
            request.fileName = path.c_str();
            request.pageNumber = c.page;
            ASSERT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
        } else {
            SaveHost host(fresh);
            ASSERT_EQ(host.Save(path, c.page, c.saveFlags), RESULT_SUCCESS);
        }
        EXPECT_LT(ReadFileBytes(path).size(), bytes.size());
        ExpectAnimation(path, c.after, true);
        ExpectClosingLoopsToFirstPage(path, c.after);
    }
}

}  // namespace
}  // namespace flictest
