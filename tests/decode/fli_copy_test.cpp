// FLI_COPY and BLACK: the two decoders that replace the picture without packets.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/decode/decoder_fixture.h"
#include "tests/support/file_payload.h"

namespace flictest {
namespace {

// Checks the two decoders that fill a whole picture: DecodeFliCopy, which takes rows of raw bytes
// from the file, and DecodeBlack, which needs no input. The picture, the file position and the
// counted kernel calls together show what was written and what was read.
TEST(FliCopy, CopiesRowsInOrder) {
    const Bytes pixels = CountingPicture(3, 2, 0x40);
    DecoderFixture fx(3, 2, pixels);
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeFliCopy(3, 2, fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(fx.Picture(), pixels);
    EXPECT_EQ(fx.Position(), 6);
}

TEST(FliCopy, PayloadCutInARowKeepsTheRowsBefore) {
    const Bytes initial(9, 0x77);
    const Bytes pixels = CountingPicture(3, 3, 0x40);
    // Seven bytes are two whole rows and one byte of the third. That odd byte must not reach the
    // picture, so the third row stays 0x77.
    DecoderFixture fx(3, 3, Bytes(pixels.begin(), pixels.begin() + 7), initial);
    ASSERT_TRUE(fx.ready());
    EXPECT_EQ(DecodeFliCopy(3, 3, fx.canvas(), fx.file()), RESULT_READ_FAILED);
    // Filled in place: GCC 12 at -O3 takes a grown vector's insert for an overflow.
    Bytes expected(9, 0x77);
    std::copy(pixels.begin(), pixels.begin() + 6, expected.begin());
    EXPECT_EQ(fx.Picture(), expected);
}

TEST(FliCopy, NoRowsReadsNothing) {
    DecoderFixture fx(3, 1, Bytes(3, 1));
    ASSERT_TRUE(fx.ready());
    // The height passed in rules, not the canvas, which has one row here.
    EXPECT_EQ(DecodeFliCopy(3, 0, fx.canvas(), fx.file()), RESULT_SUCCESS);
    EXPECT_EQ(fx.Position(), 0);
}

TEST(Black, ClearsEveryRowAndReadsNothing) {
    // Four payload bytes are on offer, so a decoder that read them would show in the read count.
    DecoderFixture fx(3, 2, Bytes(4, 9), CountingPicture(3, 2, 0x40));
    ASSERT_TRUE(fx.ready());
    KernelTestResetFailures();
    EXPECT_EQ(DecodeBlack(fx.header(), fx.canvas()), RESULT_SUCCESS);
    EXPECT_EQ(fx.Picture(), Bytes(6, 0));
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 2);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_READ), 0);
}

TEST(Black, PictureWithoutRowsWritesNothing) {
    DecoderFixture fx(3, 0, {});
    ASSERT_TRUE(fx.ready());
    KernelTestResetFailures();
    EXPECT_EQ(DecodeBlack(fx.header(), fx.canvas()), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 0);
}

}  // namespace
}  // namespace flictest
