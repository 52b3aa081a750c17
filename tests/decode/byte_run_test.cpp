// BYTE_RUN decoding: rows end by width, a positive count is a run, a negative one literals.
#include <gtest/gtest.h>

#include "tests/decode/decoder_fixture.h"
#include "tests/support/file_payload.h"

namespace flictest {
namespace {

// `picture` is the whole canvas expected afterwards, top row first. It is compared for failing
// payloads too, so it also fixes which rows a failure leaves behind.
struct RunCase {
    const char* name;
    uint16_t width, rows;
    Bytes payload;
    Result result;
    Bytes picture;
    int32_t consumed;  // payload bytes read; -1 for all of them
};

// In the first case count 2 stores 0xAA twice and 0xFE, which is -2, copies two literals. That
// fills the 4 columns, so the next byte is already the packet count of row 1. In the literals case
// 0xFA asks for 6 bytes: 4 are stored and 2 dropped, which keeps row 1 aligned. The truncated
// literal finds one of its two bytes; row 0 stays decoded and row 1 keeps its old pixels.
TEST(ByteRun, DecodesRowsByWidth) {
    const RunCase cases[] = {
        {"run then literals",
         4,
         2,
         ByteBuilder().u8(2).u8(2).u8(0xAA).u8(0xFE).u8(1).u8(2).u8(1).u8(4).u8(3).data(),
         RESULT_SUCCESS,
         {0xAA, 0xAA, 1, 2, 3, 3, 3, 3},
         -1},
        {"count 0 consumes its byte and stores nothing",
         4,
         1,
         ByteBuilder().u8(2).u8(0).u8(0xFF).u8(4).u8(0xBB).data(),
         RESULT_SUCCESS,
         {0xBB, 0xBB, 0xBB, 0xBB},
         -1},
        {"the packet count byte is not used",
         2,
         3,
         ByteBuilder()
             .u8(0)
             .u8(2)
             .u8(1)
             .u8(200)
             .u8(1)
             .u8(2)
             .u8(1)
             .u8(3)
             .u8(1)
             .u8(0xFE)
             .u8(5)
             .u8(6)
             .data(),
         RESULT_SUCCESS,
         {1, 1, 2, 3, 5, 6},
         -1},
        {"a run past the width stores what fits and ends the row",
         4,
         2,
         ByteBuilder().u8(1).u8(6).u8(0xCC).u8(1).u8(4).u8(0xDD).data(),
         RESULT_SUCCESS,
         {0xCC, 0xCC, 0xCC, 0xCC, 0xDD, 0xDD, 0xDD, 0xDD},
         -1},
        {"literals past the width are consumed",
         4,
         2,
         ByteBuilder().u8(1).u8(0xFA).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(1).u8(4).u8(7).data(),
         RESULT_SUCCESS,
         {1, 2, 3, 4, 7, 7, 7, 7},
         -1},
        {"no rows reads nothing",
         4,
         0,
         ByteBuilder().u8(1).u8(4).u8(9).data(),
         RESULT_SUCCESS,
         {},
         0},
        {"truncated literal",
         4,
         2,
         ByteBuilder().u8(1).u8(4).u8(9).u8(1).u8(0xFE).u8(1).data(),
         RESULT_READ_FAILED,
         {9, 9, 9, 9, 0x14, 0x15, 0x16, 0x17},
         -1},
        {"missing packet count byte", 4, 1, {}, RESULT_READ_FAILED, {0x10, 0x11, 0x12, 0x13}, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row is rewritten: the picture before does not show through.
        const Bytes initial = CountingPicture(c.width, c.rows, 0x10);
        DecoderFixture fx(c.width, c.rows, c.payload, initial);
        ASSERT_TRUE(fx.ready());
        // The size comes from the arguments, not from a header, so it must match the canvas that
        // the fixture set up.
        EXPECT_EQ(DecodeByteRun(c.width, c.rows, fx.canvas(), fx.file()), c.result);
        EXPECT_EQ(fx.Picture(), c.picture);
        // The position is checked after failures as well: the truncated literal has read all 6 of
        // its bytes.
        const int32_t consumed =
            c.consumed < 0 ? static_cast<int32_t>(c.payload.size()) : c.consumed;
        EXPECT_EQ(fx.Position(), consumed);
    }
}

// 0x80 is -128 as a signed byte, and its negation does not fit in 8 bits, so the count has to be
// widened first. The width of 128 makes the packet fill the row exactly.
TEST(ByteRun, CountByte0x80Is128Literals) {
    ByteBuilder b;
    b.u8(1).u8(0x80);
    Bytes expected;
    for (uint32_t k = 0; k < 128; ++k) expected.push_back(static_cast<uint8_t>(k + 1));
    b.bytes(expected);
    DecoderFixture fx(128, 1, b.data());
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeByteRun(128, 1, fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(fx.Picture(), expected);
}

// Not even the packet count byte of a first row is read. Taken as unsigned, -3 would be 4294967293
// rows and the three payload bytes would soon run out.
TEST(ByteRun, NegativeRowCountReadsNothing) {
    DecoderFixture fx(4, 1, ByteBuilder().u8(1).u8(4).u8(9).data());
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeByteRun(4, -3, fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(fx.Position(), 0);
}

}  // namespace
}  // namespace flictest
