// Deleting a page: the only frame, the last page, an inner page, past the last page, refusals.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 5;
constexpr uint16_t kH = 3;
const std::vector<uint16_t> kFullFrameChunks = {CHUNK_COLOR_256, CHUNK_FLI_COPY};

int32_t DeletePage(const std::string& path, int32_t page) {
    DeletePageRequest request{};
    request.fileName = path.c_str();
    request.pageNumber = page;
    return fltDeletePage(&request);
}

TEST(DeletePage, OnlyFrameLeavesAHeaderEndingAtTheFirstFrameWhateverThePage) {
    for (const uint32_t oframe1 : {128u, 0u}) {
        for (const int32_t page : {1, 0, -2, 7}) {
            TempDir dir;
            const std::string path = dir.path("only.flc");
            HeaderFields fields;
            fields.oframe1 = oframe1;
            fields.oframe2 = 900;
            const Picture p = SeededPicture(4, 2, 1);
            WriteFileBytes(
                path,
                FlicFile(fields, {Frame({FullPaletteChunk(p.palette), CopyChunk(p.pixels)})}));
            ASSERT_EQ(DeletePage(path, page), RESULT_SUCCESS);
            const Bytes after = ReadFileBytes(path);
            const FlicHeader h = HeaderOf(after);
            EXPECT_EQ(h.frames, 0);
            EXPECT_EQ(h.oframe1, oframe1);
            EXPECT_EQ(h.oframe2, oframe1);
            EXPECT_EQ(after.size(), kFlicHeaderSize);
            EXPECT_EQ(h.size, kFlicHeaderSize);
        }
    }
}

// The last page goes from where it began; a file that had a closing frame gets one there that
// leads from the new last page back to page 1, and a file without one stays without.
TEST(DeletePage, LastPageCutsTheFileWhereItBeganAndKeepsAClosingFrameTrue) {
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "with a closing frame" : "without a closing frame");
        TempDir dir;
        const std::string path = dir.path("last.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 10));
        if (!closing) DropClosingFrame(path);
        const FileLayout old = ReadLayout(ReadFileBytes(path));
        ASSERT_EQ(DeletePage(path, 3), RESULT_SUCCESS);
        pages.pop_back();
        ExpectAnimation(path, pages, closing);
        const Bytes after = ReadFileBytes(path);
        const FileLayout now = ReadLayout(after);
        const FlicHeader h = HeaderOf(after);
        EXPECT_EQ(RecordOffset(now, 2), old.records[2].offset);
        EXPECT_EQ(h.oframe1, old.header.oframe1);
        EXPECT_EQ(h.oframe2, old.header.oframe2);
        if (closing) {
            ExpectClosingLoopsToFirstPage(path, pages);
        } else {
            EXPECT_EQ(h.size, old.records[2].offset);
        }
    }
}

TEST(DeletePage, InnerPagesRewriteTheFollowingFrameInFull) {
    // Page 1 of three or more: the old page 2 becomes a full first frame and oframe2 follows
    // it. Page 2: oframe2 stays and now holds the old page 3 in full.
    for (const size_t page : {1u, 2u, 3u}) {
        SCOPED_TRACE(page);
        TempDir dir;
        const std::string path = dir.path("inner.flc");
        std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 4, 20), true);
        const FileLayout old = ReadLayout(ReadFileBytes(path));
        ASSERT_EQ(DeletePage(path, static_cast<int32_t>(page)), RESULT_SUCCESS);
        pages.erase(pages.begin() + static_cast<long>(page - 1));
        ExpectAnimation(path, pages, true);
        const FileLayout now = ReadLayout(ReadFileBytes(path));
        EXPECT_EQ(now.records[page - 1].ChunkTypes(), kFullFrameChunks);
        EXPECT_EQ(now.records[page - 1].offset, old.records[page - 1].offset);
        EXPECT_EQ(now.records[page - 1].size, kW * kH + kFullFrameOverhead);
        if (page == 2) {
            EXPECT_EQ(now.header.oframe2, old.header.oframe2);
        }
    }
}

TEST(DeletePage, PastTheLastPageReplacesTheClosingFrameWhenThereIsOne) {
    TempDir dir;
    const std::string path = dir.path("past.flc");
    std::vector<Picture> pages = SaveAnimation(path, SeededPictures(kW, kH, 3, 30));
    ASSERT_EQ(DeletePage(path, 9), RESULT_SUCCESS);
    pages.pop_back();
    ExpectAnimation(path, pages, true);
    const FileLayout now = ReadLayout(ReadFileBytes(path));
    EXPECT_EQ(now.records[2].ChunkTypes(), kFullFrameChunks);
    // The full frame shows what the closing frame produced: page 1.
    ExpectClosingLoopsToFirstPage(path, pages);
}

TEST(DeletePage, PastTheLastPageWithoutClosingFrameFailsAndChangesNothing) {
    TempDir dir;
    const std::string path = dir.path("noclose.flc");
    HeaderFields fields;
    fields.width = kW;
    fields.height = kH;
    fields.frames = 2;
    const Picture a = SeededPicture(kW, kH, 35);
    const Picture b = SeededPicture(kW, kH, 36);
    const Bytes file =
        FlicFile(fields, {Frame({FullPaletteChunk(a.palette), CopyChunk(a.pixels)}),
                          Frame({FullPaletteChunk(b.palette), CopyChunk(b.pixels)})});
    WriteFileBytes(path, file);
    EXPECT_EQ(DeletePage(path, 3), RESULT_READ_FAILED);
    EXPECT_EQ(ReadFileBytes(path), file);
}

TEST(DeletePage, RequestsThatNameNoFrameAreRefusedAndTheFileStaysAsItWas) {
    TempDir dir;
    const std::string path = dir.path("refuse.flc");
    SaveAnimation(path, SeededPictures(kW, kH, 2, 40));
    const Bytes two = ReadFileBytes(path);
    for (const int32_t page : {0, -1, INT32_MIN}) {
        EXPECT_EQ(DeletePage(path, page), RESULT_BAD_FORMAT) << page;
        EXPECT_EQ(ReadFileBytes(path), two);
    }
    // A header that counts no frames, whatever follows it.
    Bytes empty = two;
    empty[6] = 0;
    empty[7] = 0;
    WriteFileBytes(path, empty);
    for (const int32_t page : {1, 0, 2}) {
        EXPECT_EQ(DeletePage(path, page), RESULT_BAD_FORMAT) << page;
        EXPECT_EQ(ReadFileBytes(path), empty);
    }
    EXPECT_EQ(DeletePage(dir.path("missing.flc"), 1), RESULT_OPEN_FAILED);
}

TEST(DeletePage, HeaderOfTheMostFramesAFileCanCountIsRefusedPastItsLastPage) {
    // 65535 pages and a closing frame: deleting past the end would rewrite the closing frame as
    // the 65536th frame replayed, one more than a replay can count.
    TempDir dir;
    const std::string path = dir.path("most.flc");
    HeaderFields fields;
    fields.width = 1;
    fields.height = 1;
    fields.frames = UINT16_MAX;
    const Picture p = SeededPicture(1, 1, 90);
    std::vector<Bytes> records(UINT16_MAX + 1u, Frame({}));
    records[0] = Frame({FullPaletteChunk(p.palette), CopyChunk(p.pixels)});
    const Bytes file = FlicFile(fields, records);
    WriteFileBytes(path, file);
    EXPECT_EQ(DeletePage(path, UINT16_MAX + 1), RESULT_BAD_FORMAT);
    EXPECT_EQ(ReadFileBytes(path), file);
}

TEST(DeletePage, RewrittenFrameGrowsOrShrinksTheFile) {
    // Small delta frames behind a full first frame: the rewritten full frame is larger than the
    // two it replaces. A fat stamp chunk in the deleted frame makes it smaller instead.
    const Picture first = SeededPicture(4, 2, 50);
    ByteBuilder delta;  // DELTA_FLC: 1 line, 1 packet, skip 0, 1 word
    delta.u16(1).u16(1).u8(0).u8(1).u8(3).u8(4);
    Picture second = first;
    second.pixels[0] = 3;
    second.pixels[1] = 4;
    const Bytes fat = Chunk(CHUNK_PSTAMP, Bytes(3000, 0));
    for (const bool shrink : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("size.flc");
        HeaderFields fields;
        fields.frames = 3;
        std::vector<Bytes> middle = {Chunk(CHUNK_DELTA_FLC, delta.data())};
        if (shrink) middle.insert(middle.begin(), fat);
        const Bytes file =
            FlicFile(fields, {Frame({FullPaletteChunk(first.palette), CopyChunk(first.pixels)}),
                              Frame(middle), Frame({})});
        WriteFileBytes(path, file);
        ASSERT_EQ(DeletePage(path, 2), RESULT_SUCCESS);
        const Bytes after = ReadFileBytes(path);
        EXPECT_EQ(after.size() < file.size(), shrink);
        EXPECT_EQ(HeaderOf(after).size, after.size());
        // Page 3 repeated page 2, so both remaining pages show their old pictures.
        for (int32_t page = 1; page <= 2; ++page) {
            int32_t result = 0;
            const Picture loaded = LoadedPicture(path, page, &result);
            ASSERT_EQ(result, RESULT_SUCCESS);
            EXPECT_EQ(loaded.pixels, page == 1 ? first.pixels : second.pixels);
        }
    }
}

}  // namespace
}  // namespace flictest
