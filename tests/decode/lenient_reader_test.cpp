// The lenient reader: what it passes over, told to its sink, and the pages it gives; the strict
// frame replay of the same files refuses them as the module does.
#include "decode/lenient_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container/owners.h"
#include "decode/frames.h"
#include "tests/decode/decoder_fixture.h"

namespace flictest {
namespace {

// Feeds LenientReader short files, most with one flaw in or before the second page, and compares
// the pages it offers, the pictures it decodes and the remarks it sends to its sink. Open settles
// how many pages can be given, and Decode then draws them in order onto the canvas in the reader's
// state, with the same sink listening throughout. A last Decode(0) goes back to the first page.
// The second test gives two such flaws to DecodeFrames and expects it to refuse the frame.
constexpr uint16_t kWidth = 3;
constexpr uint16_t kHeight = 2;

// Keeps copies of the remarks in the order they arrive, so a test can compare them after the
// reader has gone on.
class Heard : public PassedOverSink {
  public:
    void Passed(const PassedOver& what) override { heard.push_back(what); }
    std::vector<PassedOver> heard;
};

// Pages count from 0, so a flaw in the second page is expected at page 1. chunkType is 0 where the
// remark concerns a record or the end of the file and not a chunk.
struct Expected {
    PassedOverKind kind;
    uint32_t page;
    uint16_t chunkType;
};

// Writes a single packet whatever the counts say, and bytes is independent of count. Colours(1, 2,
// 3) announces two colours, which need 6 bytes, but supplies 3.
Bytes Colours(uint8_t packets, uint8_t count, size_t bytes) {
    ByteBuilder b;
    b.u16(packets).u8(0).u8(count).fill(bytes, 0x33);
    return Chunk(CHUNK_COLOR_256, b.data());
}

Bytes Page(uint8_t base) {
    return Frame({CopyChunk(CountingPicture(kWidth, kHeight, base))});
}

// The first field counts samples and not the size of the record: Sound(5) takes 16 + 5 = 21 bytes.
// A walk that took the 5 as a record size would find it smaller than the header and stop there.
Bytes Sound(uint32_t samples) {
    ByteBuilder b;
    b.u32(samples).u16(SOUND_TYPE).fill(10, 0).fill(samples, 0x80);
    return b.data();
}

// frames is what the header promises. It is not derived from records, so a file can promise more
// pages than it holds.
Bytes File(uint16_t frames, const std::vector<Bytes>& records) {
    HeaderFields header;
    header.frames = frames;
    header.width = kWidth;
    header.height = kHeight;
    return FlicFile(header, records);
}

// Works on its own copy of the file. drop must not exceed the file's size, as the subtraction
// would wrap.
Bytes Cut(Bytes file, size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

TEST(LenientReader, SaysWhatItPassesOverAndGivesThePagesItCan) {
    // BYTE_RUN of one row of three 7s: its second row is missing.
    const Bytes oneRow = Chunk(CHUNK_BYTE_RUN, {1, 3, 7});
    const Bytes page1 = Page(10);
    // A black chunk that claims 3 bytes, less than its own 6-byte header, so the place of a
    // following chunk cannot be told.
    const Bytes smallChunk = Frame({Bytes{3, 0, 0, 0, CHUNK_BLACK, 0}});
    const struct Case {
        const char* what;
        Bytes file;
        // A flaw inside a well-measured chunk costs no page, so both pages count. A broken or cut
        // record ends the list, which leaves 1 of the 2 promised.
        uint32_t pages;
        std::vector<Expected> heard;
        // The short BYTE_RUN shows what a partly decoded page looks like: its one row of 7s is
        // drawn and the second row keeps 13, 14, 15 from the page before.
        Bytes lastPicture;  // empty: not compared
        bool sound = false;
    } cases[] = {
        {"a chunk of an unknown type",
         File(2, {page1, Frame({Chunk(99, {1, 2, 3}), CopyChunk(CountingPicture(3, 2, 20))})}),
         2,
         {{PassedOverKind::kUnknownChunk, 1, 99}},
         CountingPicture(kWidth, kHeight, 20)},
        {"a BYTE_RUN payload that ends early",
         File(2, {page1, Frame({oneRow})}),
         2,
         {{PassedOverKind::kShortPayload, 1, CHUNK_BYTE_RUN}},
         Bytes{7, 7, 7, 13, 14, 15}},
        {"a COLOR_256 chunk that ends early",
         File(2, {page1, Frame({Colours(1, 2, 3), CopyChunk(CountingPicture(3, 2, 30))})}),
         2,
         {{PassedOverKind::kShortPayload, 1, CHUNK_COLOR_256}},
         CountingPicture(kWidth, kHeight, 30)},
        {"a file that ends inside page 2",
         Cut(File(2, {page1, Page(40)}), 2),
         1,
         {{PassedOverKind::kFileEnds, 1, 0}},
         CountingPicture(kWidth, kHeight, 10)},
        {"a file that ends before page 2",
         File(2, {page1}),
         1,
         {{PassedOverKind::kFileEnds, 1, 0}},
         {}},
        {"a chunk smaller than its header",
         File(2, {page1, smallChunk}),
         1,
         {{PassedOverKind::kBadRecord, 1, 0}},
         {}},
        {"sound records between the frames",
         File(2, {Sound(5), page1, Sound(0), Sound(3), Page(50), Sound(5)}),
         2,
         {},
         CountingPicture(kWidth, kHeight, 50),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.path("lenient.flc");
        WriteFileBytes(path, c.file);
        OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        ASSERT_TRUE(file.ok());
        // Declared before the reader and so destroyed after it. Decode takes no sink of its own,
        // so the one given to Open has to stay alive as long as the reader decodes.
        Heard heard;
        LenientReader reader;
        ASSERT_EQ(reader.Open(file.get(), &heard), RESULT_SUCCESS);
        ASSERT_EQ(reader.pages(), c.pages);
        EXPECT_EQ(reader.steppedOverSound(), c.sound);
        for (uint32_t page = 0; page < reader.pages(); ++page) {
            ASSERT_EQ(reader.Decode(page), RESULT_SUCCESS) << "page " << page;
        }
        // Stops the test on a different count, since the loop below indexes both lists together.
        // The comparison covers Open and one forward pass, before the first page is decoded again.
        ASSERT_EQ(heard.heard.size(), c.heard.size());
        for (size_t k = 0; k < c.heard.size(); ++k) {
            EXPECT_EQ(heard.heard[k].kind, c.heard[k].kind) << k;
            EXPECT_EQ(heard.heard[k].page, c.heard[k].page) << k;
            EXPECT_EQ(heard.heard[k].chunkType, c.heard[k].chunkType) << k;
            // These two kinds also say where reading stopped. In the cases that expect them page1
            // directly follows the file header, so the offset is 128 + 28 = 156, the start of the
            // second record, and fileLength is the length after any cut.
            if (c.heard[k].kind == PassedOverKind::kFileEnds ||
                c.heard[k].kind == PassedOverKind::kBadRecord) {
                EXPECT_EQ(heard.heard[k].promised, 2u);
                EXPECT_EQ(heard.heard[k].given, c.pages);
                EXPECT_EQ(heard.heard[k].offset, kFlicHeaderSize + page1.size());
                EXPECT_EQ(heard.heard[k].fileLength, c.file.size());
            }
        }
        if (!c.lastPicture.empty()) {
            Bytes picture(size_t{kWidth} * kHeight);
            for (int32_t y = 0; y < kHeight; ++y) {
                KernelGetRow(&reader.state()->canvas, picture.data() + y * kWidth, y, kWidth);
            }
            EXPECT_EQ(picture, c.lastPicture);
        }
        // Backwards: page 1 again, from the start.
        ASSERT_EQ(reader.Decode(0), RESULT_SUCCESS);
        // The canvas held the last page until now, so 10 to 15 can only come from drawing the
        // first page again. In the sound case that means passing the sound record in front of it
        // once more.
        Bytes first(size_t{kWidth} * kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            KernelGetRow(&reader.state()->canvas, first.data() + y * kWidth, y, kWidth);
        }
        EXPECT_EQ(first, CountingPicture(kWidth, kHeight, 10));
    }
}

// The module's replay of the same unknown chunk and short payload refuses the frame.
TEST(LenientReader, TheStrictReplayStillRefuses) {
    const struct {
        const char* what;
        Bytes file;
        Result result;
    } cases[] = {
        {"unknown chunk", File(2, {Page(10), Frame({Chunk(99, {1})})}), RESULT_BAD_FORMAT},
        {"short BYTE_RUN", File(2, {Page(10), Frame({Chunk(CHUNK_BYTE_RUN, {1, 3, 7})})}),
         RESULT_READ_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecoderFixture fx(kWidth, kHeight, c.file);
        ASSERT_TRUE(fx.ready());
        FlicHeader header{};
        std::memcpy(&header, c.file.data(), sizeof(header));
        // The first frame alone decodes, which places the refusal of the second call in the frame
        // behind it.
        EXPECT_EQ(DecodeFrames(header, fx.file(), fx.state(), 1, 0), RESULT_SUCCESS);
        EXPECT_EQ(DecodeFrames(header, fx.file(), fx.state(), 2, 0), c.result);
    }
}

}  // namespace
}  // namespace flictest
