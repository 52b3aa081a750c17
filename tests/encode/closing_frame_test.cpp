// The closing frame behind the last counted frame: a delta from the last page back to the first.
#include <gtest/gtest.h>

#include <cstring>

#include "container/bytes.h"
#include "decode/chunk_decoders.h"
#include "decode/frames.h"
#include "encode/frame_write.h"
#include "tests/support/encode_host.h"

namespace {

using namespace flictest;

constexpr uint16_t kWidth = 5;  // odd, so last bytes travel in their own words
constexpr uint16_t kHeight = 4;

// The seed is mixed into each byte, so palettes of seeds 3 and 4 differ everywhere and a palette
// taken from the wrong page cannot pass for the right one.
Bytes Palette(uint8_t seed) {
    Bytes rgb(kPaletteBytes);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i ^ seed);
    return rgb;
}

// Rows are joined in order without padding, even though the width is odd.
Bytes Flat(const PageRows& rows) {
    Bytes b;
    for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
    return b;
}

// Against kLast, rows 0 and 3 are equal, row 1 differs in both of its words and its last byte, and
// row 2 differs in the last byte alone. The delta between the pages therefore needs row skips,
// word packets and last-byte words together.
const PageRows kFirst = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {0, 0, 0, 0, 0}, {11, 12, 13, 14, 15}};
const PageRows kLast = {
    {1, 2, 3, 4, 5}, {6, 70, 80, 9, 100}, {0, 0, 0, 0, 9}, {11, 12, 13, 14, 15}};

// A whole palette and an uncompressed picture make the page independent of whatever was shown
// before it.
Bytes FullFrame(const PageRows& rows, uint8_t paletteSeed) {
    return Frame({FullPaletteChunk(Palette(paletteSeed)), CopyChunk(Flat(rows))});
}

// `frames` counts the pages only; a closing frame is never included in it.
HeaderFields HeaderWith(uint16_t frames) {
    HeaderFields fields;
    fields.frames = frames;
    fields.width = kWidth;
    fields.height = kHeight;
    return fields;
}

// The host's prepared palette block holding `rgb`: entries of blue, green, red from byte 8.
void SetPreparedColours(HostPage* page, const Bytes& rgb) {
    // Entries are four bytes apart and the fourth byte is left alone. For entry 1, palette bytes
    // 3, 4, 5 are stored in the order 5, 4, 3.
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* entry = page->palette() + kPreparedPaletteEntriesOffset + 4 * i;
        entry[0] = rgb[3 * i + 2];
        entry[1] = rgb[3 * i + 1];
        entry[2] = rgb[3 * i];
    }
}

// The starting values double as "not reached": a position of -1 and an empty canvas mean that
// Close returned early or was told not to read them back.
struct Closing {
    Result result = 0;
    Bytes file;
    PageRows canvasAfter;
    int32_t positionAfter = -1;
};

// WriteClosingFrame on `original` as saved, with `lastPage` served by the host; the canvas and
// the file position are read back unless the caller counts kernel calls.
Closing Close(const std::string& path, const Bytes& original, const PageRows& lastPage,
              uint8_t lastPaletteSeed, bool readCanvas = true) {
    // Writing the file anew gives each call the same starting bytes. The failure sweep needs this,
    // since it runs Close repeatedly on one path and an earlier round may already have changed the
    // file.
    WriteFileBytes(path, original);
    Closing c;
    HostPage page(lastPage);
    // The last page's colours have to be in the host's block before WriteClosingFrame runs,
    // because that block is passed to it as the palette of the page on show.
    SetPreparedColours(&page, Palette(lastPaletteSeed));
    ScratchState state;
    // Returns with `result` still 0, since this canvas belongs to the test and not to the writer.
    // The failure sweep expects exactly that 0 when a bitmap call fails.
    if (state.SetUpCanvas(kWidth, kHeight) != RESULT_SUCCESS) return c;
    {
        OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
        if (!file.ok()) {
            c.result = kFixtureFailed;
            return c;
        }
        c.result = WriteClosingFrame(page.request(), state.get(), page.palette(), page.prepared(),
                                     HeaderOf(original), file.get());
        // Asking for the position is itself a kernel seek. In the failure sweep it would add a
        // call that WriteClosingFrame never made, so the sweep passes false.
        if (readCanvas) c.positionAfter = KernelSeek(file.get(), 0, KERNEL_SEEK_CURRENT);
    }
    // Read only after the block above has ended the life of the open file.
    c.file = ReadFileBytes(path);
    if (readCanvas) c.canvasAfter = CanvasRows(&state.get()->canvas);
    return c;
}

TEST(WriteClosingFrame, OfAOnePageFileIsAnEmptyDeltaOfTwentyFourBytes) {
    TempDir dir;
    const Bytes original = FlicFile(HeaderWith(1), {FullFrame(kFirst, 3)});
    // With a single page the first page is also the last, so the host serves kFirst in the colours
    // of seed 3 and nothing is left to change.
    const Closing c = Close(dir.path("one.flc"), original, kFirst, 3);
    ASSERT_EQ(c.result, RESULT_SUCCESS);
    ASSERT_EQ(c.file.size(), original.size() + 24);
    // A 16-byte frame header (size 24, type, one chunk, eight zero bytes) and an 8-byte delta
    // chunk (size 8, type, no lines) add up to 24.
    const Bytes closing = ByteBuilder()
                              .u32(24)
                              .u16(FRAME_TYPE)
                              .u16(1)
                              .fill(8, 0)
                              .u32(8)
                              .u16(CHUNK_DELTA_FLC)
                              .u16(0)
                              .data();
    EXPECT_EQ(Slice(c.file, original.size(), 24), closing);
    EXPECT_EQ(HeaderOf(c.file).size, original.size() + 24);
    EXPECT_EQ(HeaderOf(c.file).frames, 1) << "the closing frame is not counted";
    // Apart from the size in its first four bytes, the original file must stay as it was.
    EXPECT_EQ(Slice(c.file, 4, original.size() - 4), Slice(original, 4, original.size() - 4));
    EXPECT_EQ(c.canvasAfter, kFirst) << "the canvas is left holding the first page";
    EXPECT_EQ(c.positionAfter, static_cast<int32_t>(original.size() + kFrameHeaderSize))
        << "the file is left directly behind the closing frame's header";
}

TEST(WriteClosingFrame, TakesAPlayerFromTheLastPageBackToTheFirstInItsOwnColours) {
    // Page 1 has the colours of seed 3; the last page those of `lastSeed`.
    const struct {
        uint8_t lastSeed;
        bool carriesPalette;
    } cases[] = {{3, false}, {4, true}};
    // With seed 3 both pages share their colours and the frame holds the delta alone; with seed 4
    // it needs a palette chunk as well, which makes two chunks.
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.lastSeed));
        TempDir dir;
        const Bytes original =
            FlicFile(HeaderWith(2), {FullFrame(kFirst, 3), FullFrame(kLast, k.lastSeed)});
        const size_t end = original.size();
        const Closing c = Close(dir.path("two.flc"), original, kLast, k.lastSeed);
        ASSERT_EQ(c.result, RESULT_SUCCESS);
        EXPECT_EQ(c.canvasAfter, kFirst);

        const uint32_t frameSize = LoadU32(&c.file[end]);
        // The four bytes behind the size are the frame type and the chunk count, both stored low
        // byte first.
        EXPECT_EQ(Slice(c.file, end + 4, 4),
                  (Bytes{0xFA, 0xF1, static_cast<uint8_t>(k.carriesPalette ? 2 : 1), 0x00}));
        // Chunks start behind the 16-byte frame header.
        size_t chunk = end + 16;
        if (k.carriesPalette) {
            // Page 1's whole palette ahead of the delta.
            EXPECT_EQ(Slice(c.file, chunk, kFullPaletteChunkSize), FullPaletteChunk(Palette(3)));
            chunk += kFullPaletteChunkSize;
        }
        EXPECT_EQ(LoadU16(&c.file[chunk + 4]), CHUNK_DELTA_FLC);
        EXPECT_EQ(LoadU32(&c.file[chunk]) + chunk, end + frameSize) << "the delta ends the frame";
        EXPECT_EQ(HeaderOf(c.file).size, original.size() + frameSize);
        EXPECT_EQ(c.file.size(), original.size() + frameSize);
        EXPECT_EQ(HeaderOf(c.file).frames, 2);
        EXPECT_EQ(c.positionAfter, static_cast<int32_t>(end + kFrameHeaderSize));

        // Played in a loop: both pages, then the closing frame, show the first page again, in
        // the first page's colours.
        WriteFileBytes(dir.path("played.flc"), c.file);
        OpenFile file(
            KernelOpen(dir.path("played.flc").c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        ASSERT_TRUE(file.ok());
        ScratchState player;
        ASSERT_EQ(player.SetUpCanvas(kWidth, kHeight), RESULT_SUCCESS);
        const FlicHeader header = HeaderOf(c.file);
        // The last two arguments are the number of frames and the index of the first one. Index 2
        // in the next call lies just past the two counted frames and so reaches the closing frame.
        // The same player must be used for both calls, as the delta is only valid on a canvas that
        // holds kLast.
        ASSERT_EQ(DecodeFrames(header, file.get(), player.get(), 2, 0), RESULT_SUCCESS);
        EXPECT_EQ(CanvasRows(&player.get()->canvas), kLast);
        ASSERT_EQ(DecodeFrames(header, file.get(), player.get(), 1, 2), RESULT_SUCCESS);
        EXPECT_EQ(CanvasRows(&player.get()->canvas), kFirst);
        // Where the seeds are equal the closing frame has no palette chunk, so the colours must
        // survive from the pages themselves.
        EXPECT_EQ(Bytes(player.get()->palette, player.get()->palette + kPaletteBytes), Palette(3));
    }
}

TEST(WriteClosingFrame, PassesFailuresUpAndReleasesEverything) {
    TempDir dir;
    // Different seeds make the sweep pass through the writing of the palette chunk too.
    const Bytes original = FlicFile(HeaderWith(2), {FullFrame(kFirst, 3), FullFrame(kLast, 4)});
    FailureSweep(
        [&] { return Close(dir.path("f.flc"), original, kLast, 4, false).result; },
        [](KernelService service, int32_t n, int32_t result) {
            if (service == KERNEL_SERVICE_SEEK) {
                // The frame walk and the header patch report a failed seek as the read
                // or write it spoils.
                EXPECT_TRUE(result == RESULT_SEEK_FAILED || result == RESULT_READ_FAILED ||
                            result == RESULT_WRITE_FAILED)
                    << "call " << n << " gave " << result;
                return;
            }
            if (service == KERNEL_SERVICE_INIT_BITMAP || service == KERNEL_SERVICE_ALLOC_BITMAP) {
                EXPECT_EQ(result, 0) << "the test's own canvas";
                return;
            }
            EXPECT_EQ(result, CodeForFailure(service, kWriterFailures))
                << "service " << service << " call " << n;
        });
}

TEST(WriteClosingFrame, StopsWhenTheHostFailsARow) {
    TempDir dir;
    const Bytes original = FlicFile(HeaderWith(2), {FullFrame(kFirst, 3), FullFrame(kLast, 4)});
    const std::string path = dir.path("h.flc");
    WriteFileBytes(path, original);
    HostPage page(kLast);
    // Calls are counted from 0, so the third one fails. The -3 has to come back unchanged instead
    // of being turned into one of the writer's own codes.
    page.failAtCall = 2;
    page.failResult = -3;
    ScratchState state;
    ASSERT_EQ(state.SetUpCanvas(kWidth, kHeight), RESULT_SUCCESS);
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(WriteClosingFrame(page.request(), state.get(), page.palette(), page.prepared(),
                                HeaderOf(original), file.get()),
              -3);
}

}  // namespace

// The closing frame made from the file alone (both pages decoded from it) is the one the writer
// makes from the host's last page, byte for byte; the header is left to the caller.
TEST(WriteClosingFrameOfFile, MatchesTheClosingFrameMadeFromTheHostsLastPage) {
    const struct {
        const char* name;
        uint16_t frames;
        uint8_t lastSeed;
    } cases[] = {{"one page", 1, 3}, {"same colours", 2, 3}, {"other colours", 2, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        // A one-page file keeps only this frame, which then serves as both first and last page.
        std::vector<Bytes> frames = {FullFrame(kFirst, 3)};
        if (k.frames == 2) frames.push_back(FullFrame(kLast, k.lastSeed));
        const Bytes original = FlicFile(HeaderWith(k.frames), frames);
        const Closing fromHost =
            Close(dir.path("host.flc"), original, k.frames == 2 ? kLast : kFirst, k.lastSeed);
        ASSERT_EQ(fromHost.result, RESULT_SUCCESS);

        // A second copy of the same original, so the two ways of making the closing frame cannot
        // affect each other.
        const std::string path = dir.path("file.flc");
        WriteFileBytes(path, original);
        uint32_t size = 0;
        {
            OpenFile file(
                KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
            ASSERT_TRUE(file.ok());
            ASSERT_EQ(
                WriteClosingFrameOfFile(HeaderOf(original), static_cast<uint32_t>(original.size()),
                                        &size, file.get()),
                RESULT_SUCCESS);
        }
        const Bytes written = ReadFileBytes(path);
        // The reported size is that of the closing frame alone, the amount by which the host-made
        // file grew.
        EXPECT_EQ(size, fromHost.file.size() - original.size());
        // The comparison starts behind the file header because the two files must differ there:
        // Close ends with the new size patched in, while this function leaves the header as it
        // found it.
        EXPECT_EQ(Slice(written, kFlicHeaderSize, written.size()),
                  Slice(fromHost.file, kFlicHeaderSize, fromHost.file.size()));
        EXPECT_EQ(Slice(written, 0, kFlicHeaderSize), Slice(original, 0, kFlicHeaderSize));
    }
}
