// A new file, and an existing file rewritten as a one-page animation.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Saves single pictures through a SaveHost and then reads the file back in up to three ways: as
// raw bytes, as a parsed layout of frames and chunks, and as decoded pages. Both the encoding and
// the round trip are checked this way. A fresh temporary directory is made for each case, because
// a save acts differently when the file already exists. The host's counters and its source bitmap
// are looked at after the save. This first picture has hand-picked pixels, so that its encoding
// can be worked out on paper.
Picture WorkedExamplePicture() {
    Picture p = SeededPicture(4, 2, 7);
    p.pixels = {5, 5, 5, 9, 7, 7, 7, 7};
    return p;
}

TEST(NewFile, FourByTwoPictureIsExactlyTheDocumentedBytes) {
    TempDir dir;
    const std::string path = dir.path("new.flc");
    const Picture picture = WorkedExamplePicture();
    SaveHost host(picture);
    ASSERT_EQ(host.Save(path), RESULT_SUCCESS);

    ByteBuilder expected;
    // The sizes nest: 960 is the 128-byte header, a first frame of 808 and a closing frame of 24.
    // The page count is 1 because the closing frame is not counted as a page.
    expected.u32(960).u16(0xAF12).u16(1).u16(4).u16(2).u16(8).u16(3);
    // These are the offsets of the first two frames; the second starts at 128 + 808 = 936. The
    // zeros around them bring the header to 16 + 64 + 8 + 40 = 128 bytes.
    expected.fill(64, 0).u32(128).u32(936).fill(40, 0);
    expected.u32(808).u16(0xF1FA).u16(2).fill(8, 0);
    // A colour count of 0 stands for 256, so 768 palette bytes follow. With 6 bytes of chunk
    // header and 4 bytes of packet fields the chunk is 778 long.
    expected.u32(778).u16(4).u16(1).u8(0).u8(0).bytes(picture.palette);
    // Row 5 5 5 9 takes 2 packets: 03 05 repeats 5 three times, and FF, read as -1, announces one
    // literal byte, 09. Row 7 7 7 7 is the single packet 04 07. The frame is then 16 + 778 + 14 =
    // 808 bytes.
    expected.u32(14).u16(15).bytes({0x02, 0x03, 0x05, 0xFF, 0x09, 0x01, 0x04, 0x07});
    expected.u32(24).u16(0xF1FA).u16(1).fill(8, 0);
    // With one page the closing frame leads from that page to itself, so its delta changes 0 lines
    // and no palette chunk is needed.
    expected.u32(8).u16(7).u16(0);
    EXPECT_EQ(ReadFileBytes(path), expected.data());
    EXPECT_EQ(host.cleanupCalls, 0);
    EXPECT_EQ(host.prepareCalls, 1);
}

// A first-frame row of more than 255 packets stores 0 as its count, which every reader takes as
// "by the width"; 255 packets still store their number. The page loads back as it was saved.
TEST(NewFile, ByteRunRowsOfMoreThan255PacketsStoreZeroAsTheCount) {
    // The 700 case tells a deliberate 0 from a count cut to its low byte: 700 mod 256 is 188,
    // while 256 would give 0 either way.
    const struct {
        uint16_t packets;
        uint8_t count;
    } cases[] = {{255, 255}, {256, 0}, {700, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packets);
        TempDir dir;
        const std::string path = dir.path("wide.flc");
        // Pairs of equal pixels, one run packet each.
        Picture picture = SeededPicture(static_cast<uint16_t>(2 * c.packets), 2, 5);
        for (size_t k = 0; k < picture.pixels.size(); ++k) {
            // The value alternates from pair to pair, 1 1 2 2 1 1, so neighbouring runs cannot
            // merge. The even width keeps a pair from straddling two rows.
            picture.pixels[k] = static_cast<uint8_t>((k / 2) % 2 + 1);
        }
        SaveHost host(picture);
        ASSERT_EQ(host.Save(path), RESULT_SUCCESS);
        const Bytes file = ReadFileBytes(path);
        const FileLayout layout = ReadLayout(file);
        ASSERT_FALSE(layout.records.empty());
        const ChunkInfo& byteRun = layout.records[0].chunks.back();
        ASSERT_EQ(byteRun.type, CHUNK_BYTE_RUN);
        // A row is its count byte plus two bytes per packet, so with 255 packets the second count
        // lies 511 bytes behind the first.
        const size_t line = 1 + 2u * c.packets;
        EXPECT_EQ(file[byteRun.offset + kChunkHeaderSize], c.count);
        EXPECT_EQ(file[byteRun.offset + kChunkHeaderSize + line], c.count);
        int32_t result = 0;
        EXPECT_EQ(LoadedPicture(path, 1, &result), picture);
        EXPECT_EQ(result, RESULT_SUCCESS);
    }
}

TEST(NewFile, RowsAreFetchedInTheSourceRowOrderAndFlagsCarryTheFetchBit) {
    for (const bool bottomUp : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("order.flc");
        const Picture picture = SeededPicture(3, 3, 11);
        SaveHost host(picture, bottomUp);
        SaveRequest* request = host.Request(path);
        ASSERT_EQ(fltSave(request), RESULT_SUCCESS);
        // More than three fetches are allowed; the order is checked for the first three, which
        // make up the first frame.
        ASSERT_GE(host.rowIndices.size(), 3u);
        const std::vector<int32_t> firstFrame(host.rowIndices.begin(), host.rowIndices.begin() + 3);
        EXPECT_EQ(firstFrame,
                  bottomUp ? std::vector<int32_t>({2, 1, 0}) : std::vector<int32_t>({0, 1, 2}));
        for (uint32_t f : host.rowFlags) EXPECT_NE(f & SAVE_FLAG_ROWS_FETCHED, 0u);
        // The bit is also set in the caller's own request, where it can still be seen after the
        // save returns.
        EXPECT_NE(request->flags & SAVE_FLAG_ROWS_FETCHED, 0u);
        ExpectAnimation(path, {picture}, true);
    }
}

TEST(NewFile, StampSourceGivesAFirstFrameOfStampPaletteAndPicture) {
    for (const bool withStamp : {false, true}) {
        TempDir dir;
        const std::string path = dir.path("stamp.flc");
        const Picture picture = SeededPicture(33, 7, 3);
        SaveHost host(picture, false, withStamp);
        ASSERT_EQ(host.Save(path), RESULT_SUCCESS);
        const FileLayout layout = ReadLayout(ReadFileBytes(path));
        ASSERT_EQ(layout.records.size(), 2u);
        const std::vector<uint16_t> expected =
            withStamp ? std::vector<uint16_t>{CHUNK_PSTAMP, CHUNK_COLOR_256, CHUNK_BYTE_RUN}
                      : std::vector<uint16_t>{CHUNK_COLOR_256, CHUNK_BYTE_RUN};
        EXPECT_EQ(layout.records[0].ChunkTypes(), expected);
        EXPECT_EQ(layout.records[0].chunkCount, expected.size());
        ExpectAnimation(path, {picture}, true);
    }
}

TEST(NewFile, RewritingAnExistingFileKeepsItsSizeAndOtherFieldsAndCutsTheRest) {
    for (const int32_t pageNumber : {1, 0, -1}) {
        TempDir dir;
        const std::string path = dir.path("rewrite.flc");
        SaveHost first(SeededPicture(8, 4, 1));
        ASSERT_EQ(first.Save(path), RESULT_SUCCESS);
        // Three appends make a file of 4 pages, which gives the rewrite old frames to cut off.
        for (uint32_t seed = 2; seed < 5; ++seed) {
            SaveHost more(SeededPicture(8, 4, seed));
            ASSERT_EQ(more.Save(path, 0, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
        }
        // Fields the rewrite leaves alone: the creator bytes of the reserved area.
        Bytes before = ReadFileBytes(path);
        before[40] = 0x5C;
        WriteFileBytes(path, before);

        const Picture picture = SeededPicture(8, 4, 9);
        SaveHost host(picture);
        // A page number of 1 or less without an append flag starts the animation over instead of
        // adding to it.
        ASSERT_EQ(host.Save(path, pageNumber), RESULT_SUCCESS);
        const Bytes after = ReadFileBytes(path);
        ExpectAnimation(path, {picture}, true);
        EXPECT_EQ(after[40], 0x5C);
        EXPECT_LT(after.size(), before.size());
        const FileLayout layout = ReadLayout(after);
        EXPECT_EQ(layout.records.size(), 2u) << "bytes of the old animation stay behind";
        ExpectClosingLoopsToFirstPage(path, {picture});
    }
}

TEST(NewFile, PreparedPictureOfAnotherSizeIsRefusedAfterTheSourceIsResized) {
    TempDir dir;
    const std::string path = dir.path("resize.flc");
    SaveHost first(SeededPicture(5, 3, 1));
    ASSERT_EQ(first.Save(path), RESULT_SUCCESS);
    // The host here prepares its own 8 x 4 picture, which no longer fits the resized source:
    // the save is refused rather than writing frames the header cannot describe.
    SaveHost host(SeededPicture(8, 4, 2));
    const Bytes before = ReadFileBytes(path);
    EXPECT_EQ(host.Save(path, 0, 0, SAVE_FLAG_APPEND), RESULT_BAD_FORMAT);
    // The source has already taken the file's size when the save is refused, so a failed save can
    // leave the host's bitmap resized.
    EXPECT_EQ(host.source()->width, 5);
    EXPECT_EQ(host.source()->height, 3);
    // This failed save makes one cleanup call, whereas a successful one makes none.
    EXPECT_EQ(host.cleanupCalls, 1);
    EXPECT_EQ(host.prepareMismatches, 0);
    EXPECT_EQ(host.cleanupMismatches, 0);
    EXPECT_EQ(ReadFileBytes(path), before);
}

}  // namespace
}  // namespace flictest
