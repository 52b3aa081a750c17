// Loading pages through the frame index of the decoding state: every page has one picture and
// palette whatever was loaded before, cold loads decode image chunks only from the last complete
// picture, and a file that changed is learnt again.
#include <gtest/gtest.h>

#include <vector>

#include "decode/frames.h"
#include "host/exports.h"
#include "tests/decode/decoder_fixture.h"
#include "tests/support/stamps_fixtures.h"

namespace flictest {
namespace {

constexpr uint16_t kWidth = 4;
constexpr uint16_t kHeight = 3;

// One line at `row` storing the word (v, v) at column `column`.
Bytes WordAt(uint32_t row, uint32_t column, uint8_t value) {
    ByteBuilder b;
    b.u16(1);
    if (row > 0) b.u16(0x10000 - row);
    b.u16(1).u8(column).u8(1).u8(value).u8(value);
    return Chunk(CHUNK_DELTA_FLC, b.data());
}

Bytes Colours(uint16_t type, uint8_t skip, const Bytes& rgb) {
    return Chunk(type, ByteBuilder().u16(1).u8(skip).u8(rgb.size() / 3).bytes(rgb).data());
}

// A first frame that paints part of the picture, complete pictures of each kind (FLI_COPY,
// BLACK followed by a delta, BYTE_RUN) among deltas, palette chunks in many frames and a record
// of another type.
Bytes MixedAnimation() {
    HeaderFields header;
    header.width = kWidth;
    header.height = kHeight;
    const std::vector<Bytes> records = {
        Frame({WordAt(1, 0, 5), Colours(CHUNK_COLOR_256, 1, Bytes{9, 8, 7, 6, 5, 4})}),
        Frame({WordAt(2, 2, 6)}),
        Frame({Colours(CHUNK_COLOR_64, 3, Bytes{63, 1, 2}), CopyChunk(CountingPicture(4, 3, 20))}),
        Frame({WordAt(0, 0, 7), Colours(CHUNK_COLOR_256, 0, Bytes{1, 1, 1})}),
        Frame({WordAt(1, 2, 8)}),
        Frame({Chunk(CHUNK_BLACK, {}), WordAt(2, 0, 9)}),
        Frame({Colours(CHUNK_COLOR_256, 200, Bytes{3, 3, 3, 4, 4, 4})}),
        Frame({WordAt(0, 2, 10)}),
        Frame({}, 0x1234),
        Frame({ByteRunChunk(CountingPicture(4, 3, 60), kWidth)}),
        Frame({WordAt(1, 0, 11)}),
        Frame({WordAt(2, 2, 12), Colours(CHUNK_COLOR_64, 1, Bytes{2, 2, 2})}),
    };
    header.frames = static_cast<uint16_t>(records.size());
    return FlicFile(header, records);
}

struct Page {
    Result result = 0;
    Bytes pixels;
    Bytes palette;
    bool operator==(const Page& o) const {
        return result == o.result && pixels == o.pixels && palette == o.palette;
    }
};

// One holder from fltInfo, any number of loads.
class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path) {
        FileInfoRecord info{};
        ready_ = InfoOnFile(path_, &info, &box_.holder) == RESULT_SUCCESS;
        sink_.width = static_cast<uint32_t>(info.width);
    }
    ~Reader() {
        if (box_.state() != nullptr) fltFreeData(box_.state(), 0);
    }
    bool ready() const { return ready_; }
    Page Load(int32_t page) {
        sink_.rows.clear();
        BitmapRecord bitmap{};
        LoadRequest request = MakeLoadRequest(path_.c_str(), &bitmap, &sink_, &box_.holder, page);
        Page out;
        out.result = fltLoad(&request);
        if (out.result == RESULT_SUCCESS) {
            out.pixels = sink_.Picture();
            out.palette = PaletteRgb(bitmap.palette);
        }
        return out;
    }

  private:
    std::string path_;
    HolderBox box_;
    RowSink sink_;
    bool ready_ = false;
};

// The pages as a replay from frame 0 gives them: each page a fresh scratch state decoding all
// frames in front of it, with no index.
std::vector<Page> ReplayedPages(const std::string& path, const Bytes& file) {
    FlicHeader header{};
    std::memcpy(&header, file.data(), sizeof(header));
    std::vector<Page> pages;
    for (uint16_t page = 1; page <= header.frames; ++page) {
        ScratchState state;
        EXPECT_EQ(state.SetUpCanvas(header.width, header.height), RESULT_SUCCESS);
        OpenFile handle(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        Page p;
        p.result = DecodeFrames(header, handle.get(), state.get(), page, 0);
        p.pixels = Bytes(static_cast<size_t>(header.width) * header.height);
        for (uint32_t y = 0; y < header.height; ++y) {
            KernelGetRow(&state.get()->canvas, p.pixels.data() + y * header.width,
                         static_cast<int32_t>(y), header.width);
        }
        p.palette = PaletteRgb(state.get()->canvas.palette);
        pages.push_back(p);
    }
    return pages;
}

TEST(PageIndex, EveryOrderOfLoadsGivesThePagesOfAReplayFromTheStart) {
    TempDir dir;
    const std::string path = dir.path("mixed.flc");
    const Bytes file = MixedAnimation();
    WriteFileBytes(path, file);
    const std::vector<Page> replayed = ReplayedPages(path, file);
    ASSERT_EQ(replayed.size(), 12u);

    for (int32_t page = 1; page <= 12; ++page) {
        SCOPED_TRACE(page);
        Reader cold(path);
        ASSERT_TRUE(cold.ready());
        EXPECT_EQ(cold.Load(page), replayed[page - 1]);
    }
    const std::vector<std::vector<int32_t>> orders = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {12, 1, 7, 3, 3, 9, 10, 2, 6, 11, 5, 4, 8},
        {4, 1, 10, 12, 6, 7, 2},
    };
    for (const auto& order : orders) {
        Reader reader(path);
        ASSERT_TRUE(reader.ready());
        for (const int32_t page : order) {
            SCOPED_TRACE(page);
            EXPECT_EQ(reader.Load(page), replayed[page - 1]);
        }
    }
}

// Frame 9 is a BYTE_RUN picture and frame 2 an FLI_COPY one: a cold load writes the rows of the
// complete picture and of the deltas behind it, nothing in front of it.
TEST(PageIndex, ColdLoadsDecodeImagesFromTheLastCompletePicture) {
    TempDir dir;
    const std::string path = dir.path("mixed.flc");
    WriteFileBytes(path, MixedAnimation());
    const struct {
        int32_t page;
        int32_t rowsWritten;
    } cases[] = {
        {12, kHeight + 2},  // frame 9, deltas 10 and 11
        {5, kHeight + 2},   // frame 2, deltas 3 and 4
        {3, kHeight},       // frame 2 alone
        {2, 2},             // no complete picture yet: deltas 0 and 1 on a cleared canvas
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        Reader reader(path);
        ASSERT_TRUE(reader.ready());
        KernelTestResetFailures();
        ASSERT_EQ(reader.Load(c.page).result, RESULT_SUCCESS);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), c.rowsWritten);
    }
    // Stepping forward past a complete picture starts from it too.
    Reader reader(path);
    ASSERT_TRUE(reader.ready());
    ASSERT_EQ(reader.Load(4).result, RESULT_SUCCESS);
    KernelTestResetFailures();
    ASSERT_EQ(reader.Load(11).result, RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), kHeight + 1);
}

// A load reads the file header and each record it decodes with one read: two for a record the
// index has not learnt yet (its header, then the rest), and none of a chunk's bytes again. The
// unchanged-file check adds a read only where it cannot share one: the record last decoded is
// hashed from the bytes it was decoded from, and a step forward reads the record it builds on
// with the record after it when the index knows that one's size, and apart when it does not.
TEST(PageIndex, ALoadReadsEachRecordItDecodesOnce) {
    TempDir dir;
    const std::string path = dir.path("mixed.flc");
    WriteFileBytes(path, MixedAnimation());
    constexpr int32_t kHashLast = 0;      // the record last decoded, hashed
    constexpr int32_t kCompare = 0;       // the record a step forward builds on, compared
    constexpr int32_t kCompareApart = 1;  // the same, before a record not learnt yet
    const struct {
        const char* name;
        std::vector<int32_t> before;
        int32_t page;
        int32_t reads;
    } cases[] = {
        {"first page", {}, 1, 1 + 2 + kHashLast},
        {"one step forward", {1, 2, 3, 4}, 5, 1 + 2 + kCompareApart + kHashLast},
        {"a step onto a learnt record",
         {1, 2, 3, 4, 5, 6, 7, 8, 2},
         3,
         1 + 1 + kCompare + kHashLast},
        // FLI_COPY frame 2 is the first of the step, read with the record it builds on; then
        // delta 3.
        {"two steps onto learnt records",
         {1, 2, 3, 4, 5, 6, 7, 8, 2},
         4,
         1 + 2 + kCompare + kHashLast},
        // Back from page 8 to 5: the palettes of frames 0 and 1, then FLI_COPY frame 2 and
        // deltas 3 and 4, one read each; a replay builds on nothing kept.
        {"back onto learnt records", {1, 2, 3, 4, 5, 6, 7, 8}, 5, 1 + 5 + kHashLast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(path);
        ASSERT_TRUE(reader.ready());
        for (const int32_t page : c.before) ASSERT_EQ(reader.Load(page).result, RESULT_SUCCESS);
        KernelTestResetFailures();
        ASSERT_EQ(reader.Load(c.page).result, RESULT_SUCCESS);
        EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_READ), c.reads);
    }
}

// A first frame that paints part of the picture: a replay from frame 0 starts from the cleared
// canvas and palette, whatever the state showed, as the closing-frame writer and the editors
// replay.
TEST(PageIndex, ReplayFromTheFirstFrameStartsFromAClearedCanvas) {
    TempDir dir;
    const std::string path = dir.path("mixed.flc");
    const Bytes file = MixedAnimation();
    WriteFileBytes(path, file);
    const std::vector<Page> replayed = ReplayedPages(path, file);
    DecoderFixture fx(kWidth, kHeight, file, CountingPicture(kWidth, kHeight, 99));
    ASSERT_TRUE(fx.ready());
    std::memset(fx.state()->palette, 0x77, kPaletteBytes);
    FlicHeader header{};
    std::memcpy(&header, file.data(), sizeof(header));
    ASSERT_EQ(DecodeFrames(header, fx.file(), fx.state(), 1, 0), RESULT_SUCCESS);
    EXPECT_EQ(fx.Picture(), replayed[0].pixels);
    EXPECT_EQ(PaletteRgb(fx.canvas()->palette), replayed[0].palette);
}

TEST(PageIndex, AFileThatChangedIsLearntAgain) {
    TempDir dir;
    const std::string path = dir.path("mixed.flc");
    WriteFileBytes(path, MixedAnimation());
    Reader reader(path);
    ASSERT_TRUE(reader.ready());
    ASSERT_EQ(reader.Load(6).result, RESULT_SUCCESS);

    // Another animation of the same size and frame count: every record moved.
    HeaderFields header;
    header.width = kWidth;
    header.height = kHeight;
    header.frames = 12;
    std::vector<Bytes> records;
    for (uint8_t k = 0; k < 12; ++k) {
        records.push_back(
            Frame({FullPaletteChunk(Bytes(kPaletteBytes, k)), WordAt(k % kHeight, 0, k)}));
    }
    const Bytes other = FlicFile(header, records);
    WriteFileBytes(path, other);
    const std::vector<Page> replayed = ReplayedPages(path, other);
    EXPECT_EQ(reader.Load(8), replayed[7]);
    EXPECT_EQ(reader.Load(9), replayed[8]);
}

// Another writer rewrites the page shown in place: same length, same header, other bytes. The
// next step forward must not build on the canvas of the old bytes, whether the records it reads
// are learnt already or not, and whether it is one page or more. Pages 3 and 4 repeat page 2.
TEST(PageIndex, APageRewrittenInPlaceIsNotBuiltOn) {
    HeaderFields header;
    header.width = 4;
    header.height = 1;
    header.frames = 4;
    const auto file = [&](const Bytes& second) {
        return FlicFile(
            header, {Frame({FullPaletteChunk(Bytes(kPaletteBytes, 1)), CopyChunk({7, 7, 7, 7})}),
                     Frame({Chunk(CHUNK_DELTA_FLC, second)}), Frame({}), Frame({})});
    };
    // One line: two packets, skip 2 and write one word each.
    const Bytes twos = ByteBuilder().u16(1).u16(1).u8(2).u8(1).u8(2).u8(2).data();
    const Bytes nines = ByteBuilder().u16(1).u16(1).u8(2).u8(1).u8(9).u8(9).data();
    const Bytes before = file(twos);
    const Bytes after = file(nines);
    ASSERT_EQ(before.size(), after.size());
    const struct {
        const char* name;
        std::vector<int32_t> shown;  // page 2 last
        int32_t page;
    } cases[] = {
        {"one page onto a record not learnt", {2}, 3},
        {"one page onto a learnt record", {3, 2}, 3},
        {"two pages onto records not learnt", {2}, 4},
        {"two pages onto learnt records", {4, 2}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("anim.flc");
        WriteFileBytes(path, before);
        Reader reader(path);
        ASSERT_TRUE(reader.ready());
        for (const int32_t page : c.shown) ASSERT_EQ(reader.Load(page).result, RESULT_SUCCESS);
        ASSERT_EQ(reader.Load(2).pixels, Bytes({7, 7, 2, 2}));
        WriteFileBytes(path, after);
        EXPECT_EQ(reader.Load(c.page).pixels, Bytes({7, 7, 9, 9}));
        EXPECT_EQ(reader.Load(c.page), ReplayedPages(path, after)[c.page - 1]);
    }
}

// A load that fails half-way leaves a canvas that shows no page; the next load starts again
// rather than build on it.
TEST(PageIndex, AFailedLoadIsNotBuiltOn) {
    HeaderFields header;
    header.width = kWidth;
    header.height = kHeight;
    header.frames = 6;
    // Frame 4 writes a line, then meets an op word of the invalid kind.
    const Bytes broken = Chunk(
        CHUNK_DELTA_FLC, ByteBuilder().u16(2).u16(1).u8(0).u8(1).u8(44).u8(44).u16(0x4000).data());
    const Bytes file = FlicFile(
        header,
        {Frame({FullPaletteChunk(Bytes(kPaletteBytes, 3)), CopyChunk(CountingPicture(4, 3, 1))}),
         Frame({WordAt(1, 0, 5)}), Frame({WordAt(2, 0, 6)}), Frame({WordAt(1, 2, 7)}),
         Frame({broken}), Frame({WordAt(2, 2, 8)})});
    TempDir dir;
    const std::string path = dir.path("broken.flc");
    WriteFileBytes(path, file);
    const std::vector<Page> replayed = ReplayedPages(path, file);
    Reader reader(path);
    ASSERT_TRUE(reader.ready());
    EXPECT_EQ(reader.Load(3), replayed[2]);
    EXPECT_EQ(reader.Load(6).result, RESULT_BAD_FORMAT);
    EXPECT_EQ(reader.Load(4), replayed[3]);
    EXPECT_EQ(reader.Load(5).result, RESULT_BAD_FORMAT);
    EXPECT_EQ(reader.Load(4), replayed[3]);
}

}  // namespace
}  // namespace flictest

namespace flictest {
namespace {

// Files from games carry a depth of 0 in the header; read as 8 bits they decode as the same
// file with the field set to 8.
TEST(DepthZero, DecodesPageForPageAsEightBits) {
    const Bytes original = ReadFileBytes(SamplePath("maxr_saveload.flc"));
    Bytes zero = original;
    zero[12] = 0;
    zero[13] = 0;
    TempDir dir;
    const std::string eight = dir.path("eight.flc");
    const std::string none = dir.path("zero.flc");
    WriteFileBytes(eight, original);
    WriteFileBytes(none, zero);
    FileInfoRecord info{};
    HolderBox box;
    ASSERT_EQ(InfoOnFile(none, &info, &box.holder), RESULT_SUCCESS);
    EXPECT_EQ(info.bitsPerPixel, 8);
    fltFreeData(box.state(), 0);
    for (int32_t page = 1; page <= 30; page += 7) {
        SCOPED_TRACE(page);
        const LoadedPage expected = LoadPage(eight, page);
        const LoadedPage loaded = LoadPage(none, page);
        ASSERT_EQ(loaded.result, RESULT_SUCCESS);
        EXPECT_EQ(loaded.pixels, expected.pixels);
        EXPECT_EQ(loaded.palette, expected.palette);
    }
}

}  // namespace
}  // namespace flictest
