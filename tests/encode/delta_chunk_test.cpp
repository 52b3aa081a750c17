// DELTA_FLC chunks written from the host's page against the canvas: layout, line-skip words,
// last-byte words, the size fallback and failures.
#include <gtest/gtest.h>

#include "encode/frame_write.h"
#include "tests/support/encode_host.h"
#include "tests/support/file_payload.h"

namespace {

using namespace flictest;

// `chunkSize` is what the writer reports, kept apart from the bytes in `out` so that tests can
// check one against the other.
struct Delta {
    Output out;
    uint32_t chunkSize = 0;
};

Delta WriteDelta(const std::string& path, HostPage& page, ScratchState& canvas,
                 int32_t fallbackAllowed = 0) {
    Delta d;
    // A marker that no chunk here has as its size. It shows whether the writer stored one, and the
    // failing-row test expects to find it still in place.
    d.chunkSize = 0xDEAD;
    d.out = WriteThrough(path, [&](int32_t file) {
        return WriteDeltaChunk(page.request(), page.palette(), page.prepared(), &d.chunkSize,
                               &canvas.get()->canvas, fallbackAllowed, file);
    });
    return d;
}

// Chunk bytes from their parts: header, line count, then what follows.
Bytes ChunkOf(uint16_t lines, const Bytes& body) {
    ByteBuilder b;
    // The 8 covers the size field (4), the type (2) and the line count (2). `lines` counts changed
    // rows only; skip words belong to the body and are not counted.
    b.u32(static_cast<uint32_t>(8 + body.size())).u16(CHUNK_DELTA_FLC).u16(lines).bytes(body);
    return b.data();
}

PageRows Same(size_t height, const Bytes& row) {
    return PageRows(height, row);
}

TEST(WriteDeltaChunk, WritesOnlyTheChangedRowsWithSkipsBetween) {
    TempDir dir;
    const Bytes row = {1, 2, 3, 4};
    // In front of a changed row, a negative word skips unchanged ones: 0xFFFD is -3, for rows 0 to
    // 2. Next come the number of packets and the packets, each with a column skip in bytes, a
    // count and its data. {0x02, 0xFF, 0x07, 0x08} moves two bytes on and writes the word 07 08
    // once.
    const struct {
        const char* name;
        std::vector<std::pair<size_t, Bytes>> changes;
        Bytes chunk;
    } cases[] = {
        {"rows 3 and 4",
         {{3, {9, 2, 3, 4}}, {4, {1, 2, 7, 8}}},
         ChunkOf(2, ByteBuilder()
                        .u16(0xFFFD)
                        .u16(1)
                        .bytes({0x00, 0xFF, 0x09, 0x02})
                        .u16(1)
                        .bytes({0x02, 0xFF, 0x07, 0x08})
                        .data())},
        {"row 0 first, no skip word",
         {{0, {9, 2, 3, 4}}, {2, {1, 2, 7, 8}}},
         ChunkOf(2, ByteBuilder()
                        .u16(1)
                        .bytes({0x00, 0xFF, 0x09, 0x02})
                        .u16(0xFFFF)
                        .u16(1)
                        .bytes({0x02, 0xFF, 0x07, 0x08})
                        .data())},
        {"no row changed", {}, Bytes{0x08, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        PageRows rows = Same(6, row);
        // Rows 3 and 4 touch, so no skip word stands between them, and unchanged rows after the
        // last change add nothing to the chunk.
        for (const auto& [y, changed] : c.changes) rows[y] = changed;
        HostPage page(rows);
        ScratchState canvas;
        FillCanvas(canvas, Same(6, row));
        const Delta d = WriteDelta(dir.path("d"), page, canvas);
        EXPECT_EQ(d.out.result, RESULT_SUCCESS) << c.name;
        EXPECT_EQ(d.out.bytes, c.chunk) << c.name;
        EXPECT_EQ(d.chunkSize, c.chunk.size()) << c.name;
        EXPECT_TRUE(page.argumentsAsExpected) << c.name;
    }
}

TEST(WriteDeltaChunk, VisitsRowsBottomUpForRowOrderTwo) {
    TempDir dir;
    // The canvas holds the picture top row first; a bottom-up host stores the same picture with
    // its last row first, so both cases change only the bottom row of the picture.
    const PageRows after = {{9, 2}, {3, 4}, {5, 6}};
    // In the bottom-up case host row 2 is compared with canvas row 0, and so on up. The one
    // difference, host row 0 against canvas row 2, is met on the third visit, hence a skip of two
    // (0xFFFE) although the changed row is the host's row 0.
    const struct {
        uint32_t rowOrder;
        PageRows canvas;
        std::vector<int32_t> rows;
        Bytes chunk;
    } cases[] = {
        {0,
         {{1, 2}, {3, 4}, {5, 6}},
         {0, 1, 2},
         ChunkOf(1, ByteBuilder().u16(1).bytes({0x00, 0xFF, 0x09, 0x02}).data())},
        // The skip counts rows in the order they were visited.
        {ROW_ORDER_BOTTOM_UP,
         {{5, 6}, {3, 4}, {1, 2}},
         {2, 1, 0},
         ChunkOf(1, ByteBuilder().u16(0xFFFE).u16(1).bytes({0x00, 0xFF, 0x09, 0x02}).data())},
    };
    for (const auto& c : cases) {
        HostPage page(after, c.rowOrder);
        ScratchState canvas;
        FillCanvas(canvas, c.canvas);
        const Delta d = WriteDelta(dir.path("o"), page, canvas);
        EXPECT_EQ(d.out.result, RESULT_SUCCESS);
        EXPECT_EQ(page.rowsAsked, c.rows) << c.rowOrder;
        EXPECT_EQ(d.out.bytes, c.chunk) << c.rowOrder;
    }
}

TEST(WriteDeltaChunk, SetsTheRowsFetchedFlagBeforeTheFirstRow) {
    TempDir dir;
    HostPage page(Same(2, {1, 2}));
    // A flag that is already set shows that the writer adds its own bit and does not replace the
    // whole field.
    page.request()->flags = SAVE_FLAG_APPEND;
    ScratchState canvas;
    FillCanvas(canvas, Same(2, {1, 2}));
    EXPECT_EQ(WriteDelta(dir.path("f"), page, canvas).out.result, RESULT_SUCCESS);
    EXPECT_EQ(page.request()->flags, SAVE_FLAG_APPEND | SAVE_FLAG_ROWS_FETCHED);
    // One entry for each of the two row calls: the host must see the new flag on the first call
    // already, not just after the chunk is done.
    EXPECT_EQ(page.flagsSeen,
              (std::vector<uint32_t>(2, SAVE_FLAG_APPEND | SAVE_FLAG_ROWS_FETCHED)));
}

TEST(WriteDeltaChunk, CarriesTheLastByteOfOddRowsInItsOwnWord) {
    TempDir dir;
    const PageRows before = Same(3, {1, 2, 3});
    // An odd row's last byte has no partner to form a word. It travels in the low half of a word
    // with only the top bit set, ahead of the packet count: 0x8009 stores 9. A count of 0 must
    // still follow when no whole word changed. The leading 0xFFFF skips row 0.
    const struct {
        const char* name;
        Bytes changedRow;
        Bytes body;
    } cases[] = {
        {"last byte only", {1, 2, 9}, ByteBuilder().u16(0xFFFF).u16(0x8009).u16(0).data()},
        {"word and last byte",
         {7, 2, 0xAB},
         ByteBuilder().u16(0xFFFF).u16(0x80AB).u16(1).bytes({0x00, 0xFF, 0x07, 0x02}).data()},
        {"word only",
         {7, 2, 3},
         ByteBuilder().u16(0xFFFF).u16(1).bytes({0x00, 0xFF, 0x07, 0x02}).data()},
    };
    for (const auto& c : cases) {
        PageRows after = before;
        after[1] = c.changedRow;
        HostPage page(after);
        ScratchState canvas;
        FillCanvas(canvas, before);
        const Delta d = WriteDelta(dir.path("l"), page, canvas);
        EXPECT_EQ(d.out.result, RESULT_SUCCESS) << c.name;
        EXPECT_EQ(d.out.bytes, ChunkOf(1, c.body)) << c.name;
        EXPECT_EQ(d.chunkSize, 8 + c.body.size()) << c.name;
    }
}

TEST(WriteDeltaChunk, SplitsLongStretchesOfUnchangedRowsIntoSkipWords) {
    // One-pixel rows keep a picture of more than 16384 rows small; only the last row changes,
    // so the whole height before it must be skipped.
    TempDir dir;
    // 0xC000, or -16384, is the longest skip one word can express, as both top bits must stay set
    // to tell it from a last-byte word or a packet count. Height 32778 has 32777 rows to skip:
    // 16384 + 16384 + 9, and -9 is 0xFFF7.
    const struct {
        uint32_t height;
        Bytes skips;
    } cases[] = {
        {16385, ByteBuilder().u16(0xC000).data()},
        {16386, ByteBuilder().u16(0xC000).u16(0xFFFF).data()},
        {32778, ByteBuilder().u16(0xC000).u16(0xC000).u16(0xFFF7).data()},
    };
    for (const auto& c : cases) {
        const PageRows before = Same(c.height, {5});
        PageRows after = before;
        after.back() = {6};
        HostPage page(after);
        ScratchState canvas;
        FillCanvas(canvas, before);
        const Delta d = WriteDelta(dir.path("s"), page, canvas);
        ASSERT_EQ(d.out.result, RESULT_SUCCESS) << c.height;
        Bytes body = c.skips;
        // A one-byte row contains no whole word, so its change is just the last-byte word holding
        // 6 and a packet count of 0.
        const Bytes line = ByteBuilder().u16(0x8006).u16(0).data();
        body.insert(body.end(), line.begin(), line.end());
        EXPECT_EQ(d.out.bytes, ChunkOf(1, body)) << c.height;
        EXPECT_EQ(d.chunkSize, 8 + body.size()) << c.height;

        // The decoder lands on the last row and nowhere else.
        OpenFile file(KernelOpen(dir.path("s").c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        ASSERT_TRUE(file.ok());
        // The decoder is started behind the chunk header, at the line count, so the file has to be
        // moved there first. The seek returns the new position.
        ASSERT_EQ(KernelSeek(file.get(), kChunkHeaderSize, KERNEL_SEEK_SET),
                  static_cast<int32_t>(kChunkHeaderSize));
        ASSERT_EQ(DecodeDeltaFlc(HeaderFor(1, c.height), &canvas.get()->canvas, file.get()),
                  RESULT_SUCCESS);
        EXPECT_EQ(CanvasRows(&canvas.get()->canvas), after) << c.height;
    }
}

// Width 8, height 4: the chunk may hold 32 bytes. Row 0 adds 6 (14), row 1 adds 18 (32, not
// past the limit), row 2 adds 6 (38, past it); row 3 is unchanged.
const PageRows kFallbackBefore = Same(4, {1, 2, 3, 4, 5, 6, 7, 8});
// Row 1 costs 18 bytes because its four words all changed and no two are equal: four packets of 4
// bytes and a 2-byte packet count. Rows 0 and 2 have one changed word each, 4 + 2 bytes.
const PageRows kFallbackAfter = {
    {9, 2, 3, 4, 5, 6, 7, 8},
    {10, 20, 30, 40, 50, 60, 70, 80},
    {1, 2, 3, 4, 5, 6, 9, 8},
    {1, 2, 3, 4, 5, 6, 7, 8},
};

TEST(WriteDeltaChunk, GivesUpOnceTheChunkOutgrowsThePicture) {
    TempDir dir;
    HostPage page(kFallbackAfter);
    ScratchState canvas;
    FillCanvas(canvas, kFallbackBefore);
    const Delta d = WriteDelta(dir.path("t"), page, canvas, 1);
    EXPECT_EQ(d.out.result, RESULT_DELTA_TOO_LARGE);
    // The limit is checked after each row has been written, and 32 bytes is still allowed. Row 2
    // takes the chunk to 38, so row 3 is never requested.
    EXPECT_EQ(page.rowsAsked, (std::vector<int32_t>{0, 1, 2})) << "stops right after row 2";
    ASSERT_EQ(d.out.bytes.size(), 38u) << "the row that passed the limit is written";
    // Size and line count are known only once the rows are done, so zeros hold their place until
    // then. A chunk that is given up keeps those zeros, and the caller cannot use it as it stands.
    EXPECT_EQ(Slice(d.out.bytes, 0, 8), Bytes(8, 0)) << "header and line count stay unpatched";
}

TEST(WriteDeltaChunk, WithoutFallbackWritesTheWholeChunkWhateverItsSize) {
    TempDir dir;
    HostPage page(kFallbackAfter);
    ScratchState canvas;
    FillCanvas(canvas, kFallbackBefore);
    const Delta d = WriteDelta(dir.path("t"), page, canvas, 0);
    EXPECT_EQ(d.out.result, RESULT_SUCCESS);
    EXPECT_EQ(d.chunkSize, 38u);
    // The same 38 bytes as in the test before, but now with the header filled in: size 38, type 7,
    // three changed lines.
    EXPECT_EQ(Slice(d.out.bytes, 0, 8), (Bytes{38, 0, 0, 0, 0x07, 0x00, 3, 0}));
}

TEST(WriteDeltaChunk, StopsAtTheFirstFailingRowWithItsResult) {
    TempDir dir;
    // failAtCall counts from 0, so each of the four rows takes its turn at failing, from before
    // anything is packed to after the last change.
    for (int32_t failing = 0; failing < 4; ++failing) {
        // Counted before the page and canvas exist and compared after the block has destroyed
        // them, so anything left over was leaked by the writer or the fixtures.
        const KernelLiveCounts before = LiveCounts();
        {
            HostPage page(kFallbackAfter);
            page.failAtCall = failing;
            page.failResult = -3;
            ScratchState canvas;
            FillCanvas(canvas, kFallbackBefore);
            const Delta d = WriteDelta(dir.path("r"), page, canvas);
            EXPECT_EQ(d.out.result, -3) << failing;
            EXPECT_EQ(d.chunkSize, 0xDEADu) << "no size is reported on failure";
        }
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
    }
}

TEST(WriteDeltaChunk, PassesKernelFailuresUpAndReleasesItsBuffers) {
    TempDir dir;
    HostPage page(kFallbackAfter);
    ScratchState canvas;
    FillCanvas(canvas, kFallbackBefore);
    // Both settings are swept because they end differently on this page: without fallback the
    // header gets patched at the end, while with it the writer stops after row 2.
    for (int32_t fallback = 0; fallback < 2; ++fallback) {
        uint32_t size = 0;
        FailureSweep(
            [&] {
                return WriteThrough(dir.path("k"),
                                    [&](int32_t file) {
                                        return WriteDeltaChunk(
                                            page.request(), page.palette(), page.prepared(), &size,
                                            &canvas.get()->canvas, fallback, file);
                                    })
                    .result;
            },
            [](KernelService service, int32_t n, int32_t result) {
                EXPECT_EQ(result, CodeForFailure(service, kWriterFailures))
                    << "service " << service << " call " << n;
            });
    }
}

}  // namespace
