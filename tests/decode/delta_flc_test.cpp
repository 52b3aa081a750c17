// DELTA_FLC decoding against hand-built payloads on a 4 x 4 canvas whose pixels count up from
// 0x10, so that every unchanged pixel is recognisable.
#include <gtest/gtest.h>

#include "tests/decode/decoder_fixture.h"
#include "tests/support/file_payload.h"

namespace flictest {
namespace {

// `picture` is compared after failures too, so it says which lines a refused or truncated payload
// has already changed.
struct FlcCase {
    const char* name;
    Bytes payload;
    Result result;
    Bytes picture;
};

// A payload is a line count, then op words for each line. Top bits 11 skip rows (0xFFFF is -1, one
// row), 10 set the last column from the low byte, 00 give the packet count and 01 are refused. A
// packet is a column skip, a signed count and words of two pixels: count 1 copies one word, 0xFE
// repeats one word twice. So 0x80AB followed by count 0 puts 0xAB in column 3 and ends the line.
TEST(DeltaFlc, AppliesOpWordsAndPackets) {
    const FlcCase cases[] = {
        {"line count 0 changes nothing", ByteBuilder().u16(0).data(), RESULT_SUCCESS, Initial()},
        {"literal word keeps file byte order",
         ByteBuilder().u16(1).u16(1).u8(1).u8(1).u8(0x12).u8(0x34).data(), RESULT_SUCCESS,
         InitialWith({{0, 1, 0x12}, {0, 2, 0x34}})},
        {"negative count repeats one word",
         ByteBuilder().u16(1).u16(1).u8(0).u8(0xFE).u8(0xA1).u8(0xA2).data(), RESULT_SUCCESS,
         InitialWith({{0, 0, 0xA1}, {0, 1, 0xA2}, {0, 2, 0xA1}, {0, 3, 0xA2}})},
        {"packets continue at the column the previous one left",
         ByteBuilder().u16(1).u16(2).u8(0).u8(1).u8(1).u8(2).u8(0).u8(1).u8(3).u8(4).data(),
         RESULT_SUCCESS, InitialWith({{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}})},
        {"0xFFFF skips one row",
         ByteBuilder().u16(1).u16(0xFFFF).u16(1).u8(0).u8(1).u8(7).u8(8).data(), RESULT_SUCCESS,
         InitialWith({{1, 0, 7}, {1, 1, 8}})},
        {"two skip words add up",
         ByteBuilder().u16(1).u16(0xFFFF).u16(0xFFFE).u16(1).u8(2).u8(1).u8(7).u8(8).data(),
         RESULT_SUCCESS, InitialWith({{3, 2, 7}, {3, 3, 8}})},
        {"skips do not use up the line count",
         ByteBuilder()
             .u16(2)
             .u16(0xFFFF)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(7)
             .u8(7)
             .u16(0xFFFF)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(9)
             .u8(9)
             .data(),
         RESULT_SUCCESS, InitialWith({{1, 0, 7}, {1, 1, 7}, {3, 0, 9}, {3, 1, 9}})},
        {"last byte with packet count 0 changes only the last column",
         ByteBuilder().u16(2).u16(0x80AB).u16(0).u16(1).u8(0).u8(1).u8(5).u8(6).data(),
         RESULT_SUCCESS, InitialWith({{0, 3, 0xAB}, {1, 0, 5}, {1, 1, 6}})},
        {"a packet over the last column overrides the last byte",
         ByteBuilder().u16(1).u16(0x80AB).u16(1).u8(2).u8(1).u8(1).u8(2).data(), RESULT_SUCCESS,
         InitialWith({{0, 2, 1}, {0, 3, 2}})},
        {"empty line keeps its pixels and the next line is the following row",
         ByteBuilder().u16(2).u16(0).u16(1).u8(0).u8(1).u8(5).u8(6).data(), RESULT_SUCCESS,
         InitialWith({{1, 0, 5}, {1, 1, 6}})},
        {"0x4000 is refused after the lines before it were written",
         ByteBuilder().u16(2).u16(1).u8(0).u8(1).u8(5).u8(6).u16(0x4000).data(), RESULT_BAD_FORMAT,
         InitialWith({{0, 0, 5}, {0, 1, 6}})},
        {"truncated packet", ByteBuilder().u16(1).u16(1).u8(0).u8(1).u8(5).data(),
         RESULT_READ_FAILED, Initial()},
        {"truncated before the line count", ByteBuilder().u8(1).data(), RESULT_READ_FAILED,
         Initial()},
    };
    for (const FlcCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderFixture fx(kDeltaWidth, kDeltaHeight, c.payload, Initial());
        ASSERT_TRUE(fx.ready());
        EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), c.result);
        EXPECT_EQ(fx.Picture(), c.picture);
        // The position is fixed only for success, where the whole payload must be used up; where a
        // failing decoder stops is left open.
        if (c.result == RESULT_SUCCESS) {
            EXPECT_EQ(fx.Position(), static_cast<int32_t>(c.payload.size()));
        }
    }
}

TEST(DeltaFlc, LineCountZeroReadsAndWritesNoRow) {
    DecoderFixture fx(kDeltaWidth, kDeltaHeight, ByteBuilder().u16(0).data(), Initial());
    ASSERT_TRUE(fx.ready());
    // The counts must restart after the fixture is built, because its constructor stores the
    // initial picture with put-row calls of its own.
    KernelTestResetFailures();
    EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_GET_ROW), 0);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 0);
}

TEST(DeltaFlc, SkippedRowsAreNeitherLoadedNorWritten) {
    // Skip 2 rows, one line on row 2.
    DecoderFixture fx(kDeltaWidth, kDeltaHeight,
                      ByteBuilder().u16(1).u16(0xFFFE).u16(1).u8(0).u8(1).u8(5).u8(6).data(),
                      Initial());
    ASSERT_TRUE(fx.ready());
    KernelTestResetFailures();
    EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    // Only row 2, which the line changes.
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_GET_ROW), 1);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 1);
    // Read back last: Picture makes a get-row call for each row, which would spoil the counts
    // checked above.
    EXPECT_EQ(fx.Picture(), InitialWith({{2, 0, 5}, {2, 1, 6}}));
}

// The word after a last-byte word is a packet count even when its top bits would make it a
// skip or an invalid word.
TEST(DeltaFlc, WordAfterLastByteIsAlwaysACount) {
    // The top bits of 0x4000 are 01 and those of 0xC001 are 11, yet here they mean 16384 and 49153
    // packets.
    for (uint16_t count : {uint16_t{0x4000}, uint16_t{0xC001}}) {
        SCOPED_TRACE(count);
        ByteBuilder b;
        b.u16(1).u16(0x80AB).u16(count).u8(0).u8(1).u8(0x31).u8(0x32);
        // One real packet is in place, so count - 1 empty ones follow, each with column skip 0 and
        // count 0. For 0x4000 that makes 6 + 4 + 16383 * 2 = 32776 bytes.
        for (uint32_t p = 1; p < count; ++p) b.u8(0).u8(0);
        DecoderFixture fx(kDeltaWidth, kDeltaHeight, b.data(), Initial());
        ASSERT_TRUE(fx.ready());
        EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
        // The real packet covers columns 0 and 1 only, so the last byte stays in column 3.
        EXPECT_EQ(fx.Picture(), InitialWith({{0, 0, 0x31}, {0, 1, 0x32}, {0, 3, 0xAB}}));
        // Reaching the end shows that the full count was honoured; a decoder that read the word as
        // a skip would go astray long before.
        EXPECT_EQ(fx.Position(), static_cast<int32_t>(b.size()));
    }
}

// 0x80 is -128, so the word 3, 4 is repeated 128 times. After a column skip of 1 the run covers
// columns 1 to 256 of 258, leaving column 0 and column 257 at zero to show a run that starts or
// ends wrongly.
TEST(DeltaFlc, CountByte0x80Repeats128Words) {
    const uint16_t width = 258;
    DecoderFixture fx(width, 1, ByteBuilder().u16(1).u16(1).u8(1).u8(0x80).u8(3).u8(4).data());
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    Bytes expected(width, 0);
    for (uint32_t k = 0; k < 128; ++k) {
        // The pair k starts at column 1 + 2 * k, so the last one, k = 127, fills columns 255 and
        // 256.
        expected[1 + 2 * k] = 3;
        expected[2 + 2 * k] = 4;
    }
    EXPECT_EQ(fx.Picture(), expected);
}

// Malformed payloads are clipped to the picture: what lies outside is read and dropped.
TEST(DeltaFlc, ClipsToThePicture) {
    // With an odd width a two-pixel word can straddle the right edge.
    constexpr uint16_t kOddWidth = 3;
    const Bytes initial = CountingPicture(kOddWidth, 2, 0x10);
    // InitialWith cannot be used here, as it computes offsets with the width of the 4 x 4 canvas.
    auto with = [&](std::initializer_list<Pixel> changes) {
        Bytes picture = initial;
        for (const Pixel& p : changes) picture[p.row * kOddWidth + p.column] = p.value;
        return picture;
    };
    struct ClipCase {
        const char* name;
        Bytes payload;
        Bytes picture;
    };
    ByteBuilder wrapping;
    // 262144 skips of 16384 rows add up to 2^32: a 32-bit row that wrapped would be row 0.
    wrapping.u16(1);
    // 0xC000 is -16384, the longest skip that a word with top bits 11 can hold, which keeps the
    // payload as short as possible: 524296 bytes in all.
    for (uint32_t k = 0; k < 262144; ++k) wrapping.u16(0xC000);
    // The one counted line. If the row had wrapped to 0, its two 9s would appear in columns 0 and
    // 1.
    wrapping.u16(1).u8(0).u8(1).u8(9).u8(9);
    // In the run case 0x80 stands for 256 pixels from column 1, of which columns 1 and 2 fit. The
    // next packet then starts at 1 + 256 + 255 = 512, and its word is read but not stored. In the
    // last case two empty lines move on to row 2, just below the picture, so the last byte has no
    // row to go to.
    const ClipCase cases[] = {
        {"a word over the last column keeps only its first byte",
         ByteBuilder().u16(1).u16(1).u8(2).u8(1).u8(7).u8(8).data(), with({{0, 2, 7}})},
        {"a run far past the width",
         ByteBuilder().u16(1).u16(2).u8(1).u8(0x80).u8(7).u8(8).u8(255).u8(1).u8(1).u8(1).data(),
         with({{0, 1, 7}, {0, 2, 8}})},
        {"lines past the height are read and dropped",
         ByteBuilder()
             .u16(4)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(1)
             .u8(1)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(2)
             .u8(2)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(3)
             .u8(3)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(4)
             .u8(4)
             .data(),
         with({{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}})},
        {"a skip past the height leaves later lines outside",
         ByteBuilder()
             .u16(2)
             .u16(0xC000)
             .u16(1)
             .u8(0)
             .u8(1)
             .u8(1)
             .u8(1)
             .u16(0xFFFF)
             .u16(0x80AA)
             .u16(0)
             .data(),
         initial},
        {"skips never wrap back into the picture", wrapping.data(), initial},
        {"last byte on a row past the height",
         ByteBuilder().u16(3).u16(0).u16(0).u16(0x80AA).u16(0).data(), initial},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderFixture fx(kOddWidth, 2, c.payload, initial);
        ASSERT_TRUE(fx.ready());
        EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
        EXPECT_EQ(fx.Picture(), c.picture);
        // Checked for every case: a decoder that stopped at the edge of the picture would draw the
        // same pixels but leave payload bytes unread.
        EXPECT_EQ(fx.Position(), static_cast<int32_t>(c.payload.size()));
    }
}

// With a height of 0 the fixture has no rows to store and is still ready. The line is outside from
// the start, so its 8 payload bytes are consumed without a single row call.
TEST(DeltaFlc, PictureWithoutRowsReadsAndDropsEverything) {
    const Bytes payload = ByteBuilder().u16(1).u16(1).u8(0).u8(1).u8(7).u8(8).data();
    DecoderFixture fx(kDeltaWidth, 0, payload);
    ASSERT_TRUE(fx.ready());
    KernelTestResetFailures();
    EXPECT_EQ(DecodeDeltaFlc(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_GET_ROW), 0);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 0);
    EXPECT_EQ(fx.Position(), static_cast<int32_t>(payload.size()));
}

}  // namespace
}  // namespace flictest
