// DELTA_FLI decoding against hand-built payloads on a 4 x 4 canvas whose pixels count up from
// 0x10.
#include <gtest/gtest.h>

#include "tests/decode/decoder_fixture.h"
#include "tests/support/file_payload.h"

namespace flictest {
namespace {

// Runs DecodeDeltaFli on byte strings written out by hand and compares its result code, the
// picture left on the canvas and the file position. Such a payload starts with two 16-bit words,
// the first line and the number of lines; a line then gives its packet count, and a packet gives a
// column skip, a signed count and its data. The table loops make a new fixture for each case, so
// no case draws on the picture of the one before.
TEST(DeltaFli, AppliesLinesFromTheFirstLineOn) {
    struct FliCase {
        const char* name;
        Bytes payload;
        Result result;
        Bytes picture;
    };
    // A positive count is followed by that many literal bytes, a negative one by a single byte to
    // repeat: 0xFD is -3 and fills columns 0 to 2. Skips are relative to where the last packet
    // ended: after one byte at column 0 the column is 1, and a skip of 1 leads to column 2.
    const FliCase cases[] = {
        {"line count 0 changes nothing", ByteBuilder().u16(2).u16(0).data(), RESULT_SUCCESS,
         Initial()},
        {"literal bytes", ByteBuilder().u16(1).u16(1).u8(1).u8(1).u8(2).u8(0xA1).u8(0xA2).data(),
         RESULT_SUCCESS, InitialWith({{1, 1, 0xA1}, {1, 2, 0xA2}})},
        {"negative count repeats one byte",
         ByteBuilder().u16(0).u16(1).u8(1).u8(0).u8(0xFD).u8(0xB0).data(), RESULT_SUCCESS,
         InitialWith({{0, 0, 0xB0}, {0, 1, 0xB0}, {0, 2, 0xB0}})},
        {"consecutive rows, packets carrying the column on",
         ByteBuilder().u16(2).u16(2).u8(2).u8(0).u8(1).u8(1).u8(1).u8(1).u8(2).u8(0).data(),
         RESULT_SUCCESS, InitialWith({{2, 0, 1}, {2, 2, 2}})},
        {"line with no packets keeps its row, the next line is the following row",
         ByteBuilder().u16(0).u16(2).u8(0).u8(1).u8(3).u8(1).u8(9).data(), RESULT_SUCCESS,
         InitialWith({{1, 3, 9}})},
        {"truncated literal", ByteBuilder().u16(0).u16(2).u8(0).u8(1).u8(0).u8(2).u8(9).data(),
         RESULT_READ_FAILED, Initial()},
        {"truncated head", ByteBuilder().u16(0).u8(1).data(), RESULT_READ_FAILED, Initial()},
    };
    for (const FliCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderFixture fx(kDeltaWidth, kDeltaHeight, c.payload, Initial());
        ASSERT_TRUE(fx.ready());
        EXPECT_EQ(DecodeDeltaFli(fx.header(), fx.canvas(), fx.file()), c.result);
        EXPECT_EQ(fx.Picture(), c.picture);
        // The position is checked on success alone, where the payload must be used up to its last
        // byte.
        if (c.result == RESULT_SUCCESS) {
            EXPECT_EQ(fx.Position(), static_cast<int32_t>(c.payload.size()));
        }
    }
}

TEST(DeltaFli, LineCountZeroReadsAndWritesNoRow) {
    DecoderFixture fx(kDeltaWidth, kDeltaHeight, ByteBuilder().u16(3).u16(0).data(), Initial());
    ASSERT_TRUE(fx.ready());
    // Clears the call counts after the fixture has been set up, so the zeros below speak for the
    // decoder's own calls.
    KernelTestResetFailures();
    EXPECT_EQ(DecodeDeltaFli(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_GET_ROW), 0);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 0);
}

TEST(DeltaFli, CountByte0x80Repeats128Bytes) {
    // 0x80 is -128 as a signed byte, and its positive counterpart 128 does not fit one, so the
    // count must be negated in a wider type. After a skip of 1 the run fills columns 1 to 128;
    // columns 0 and 129 stay 0 and show a run that is off by one.
    DecoderFixture fx(130, 1, ByteBuilder().u16(0).u16(1).u8(1).u8(1).u8(0x80).u8(6).data());
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeDeltaFli(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
    Bytes expected(130, 0);
    for (uint32_t k = 1; k <= 128; ++k) expected[k] = 6;
    EXPECT_EQ(fx.Picture(), expected);
}

// Malformed payloads are clipped to the picture: what lies outside is read and dropped.
TEST(DeltaFli, ClipsToThePicture) {
    struct ClipCase {
        const char* name;
        Bytes payload;
        Bytes picture;
    };
    // 0xFB asks for five bytes from column 2, of which columns 2 and 3 exist. In the literal case
    // 8 and 9 must still be read, or the 8 would be taken for the next line's packet count.
    const ClipCase cases[] = {
        {"a run past the width", ByteBuilder().u16(0).u16(1).u8(1).u8(2).u8(0xFB).u8(7).data(),
         InitialWith({{0, 2, 7}, {0, 3, 7}})},
        {"literals past the width are consumed",
         ByteBuilder()
             .u16(0)
             .u16(2)
             .u8(1)
             .u8(3)
             .u8(3)
             .u8(7)
             .u8(8)
             .u8(9)
             .u8(1)
             .u8(0)
             .u8(1)
             .u8(5)
             .data(),
         InitialWith({{0, 3, 7}, {1, 0, 5}})},
        {"a skip far past the width",
         ByteBuilder().u16(0).u16(1).u8(2).u8(255).u8(1).u8(7).u8(255).u8(0xFF).u8(8).data(),
         Initial()},
        {"lines past the height are read and dropped",
         ByteBuilder()
             .u16(3)
             .u16(3)
             .u8(1)
             .u8(0)
             .u8(1)
             .u8(1)
             .u8(1)
             .u8(0)
             .u8(1)
             .u8(2)
             .u8(1)
             .u8(0)
             .u8(1)
             .u8(3)
             .data(),
         InitialWith({{3, 0, 1}})},
        {"a first line past the height",
         ByteBuilder().u16(kDeltaHeight).u16(1).u8(1).u8(0).u8(1).u8(1).data(), Initial()},
        // A 16-bit row would wrap from 65535 to row 0.
        {"rows never wrap back into the picture",
         ByteBuilder().u16(0xFFFF).u16(2).u8(1).u8(0).u8(1).u8(1).u8(1).u8(0).u8(1).u8(2).data(),
         Initial()},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderFixture fx(kDeltaWidth, kDeltaHeight, c.payload, Initial());
        ASSERT_TRUE(fx.ready());
        EXPECT_EQ(DecodeDeltaFli(fx.header(), fx.canvas(), fx.file()), RESULT_SUCCESS);
        EXPECT_EQ(fx.Picture(), c.picture);
        // Shows that the dropped bytes were consumed too.
        EXPECT_EQ(fx.Position(), static_cast<int32_t>(c.payload.size()));
    }
}

}  // namespace
}  // namespace flictest
