// Header limits and the file record that fltInfo hands the host.
#include "container/validate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

// Checks which FLIC headers ValidateHeader accepts and what FillFileInfo writes into the host's
// record. Most cases follow one path: HeaderFields go through MakeHeader into a header, RequestFor
// ties a record and a page number to a request, and the call under test changes both in place.
// Records that must show which bytes were written start out filled with this byte value, so a byte
// that still holds it was left alone. The first test covers the limits and the two modes, the
// later ones the filled values, row padding, depth 0 and page correction.
constexpr uint8_t kUntouched = 0xA5;

FileInfoRecord PrefilledRecord() {
    FileInfoRecord info;
    // Setting the raw bytes rather than the fields covers any padding too, which the whole-record
    // memcmp in the header test relies on.
    std::memset(&info, kUntouched, sizeof(info));
    return info;
}

// Everything not set here is zero or null. The request keeps only the pointer, so the record must
// outlive it.
InfoRequest RequestFor(FileInfoRecord* info, int32_t pageNumber) {
    InfoRequest request{};
    request.fileInfo = info;
    request.pageNumber = pageNumber;
    return request;
}

// The pixel budget works out at 16384 * 16384 = 268435456. One row of 65535 by 4096 gives
// 268431360 and fits, while 16385 by 16384 gives 268451840 and does not. The product 65535 * 65535
// = 4294836225 would be negative in a signed 32-bit integer and so slip under the limit, which is
// why the width of that multiplication matters.
TEST(ValidateHeader, LimitsOfBothTypes) {
    struct Case {
        const char* what;
        uint16_t type, frames, width, height, depth;
        Result expected;
    } cases[] = {
        {"FLI at the old screen size", FLIC_TYPE_FLI, 1, 320, 200, 8, RESULT_SUCCESS},
        {"FLI one column too wide", FLIC_TYPE_FLI, 1, 321, 200, 8, RESULT_BAD_FORMAT},
        {"FLI one row too high", FLIC_TYPE_FLI, 1, 320, 201, 8, RESULT_BAD_FORMAT},
        {"FLI of any depth", FLIC_TYPE_FLI, 1, 320, 200, 16, RESULT_SUCCESS},
        {"FLC of 16 bits", FLIC_TYPE_FLC, 1, 320, 200, 16, RESULT_BAD_FORMAT},
        // Deep-colour files are read over the core; the host's bitmaps are 8-bit.
        {"FLC of 15 bits", FLIC_TYPE_FLC, 1, 320, 200, 15, RESULT_BAD_FORMAT},
        {"FLC of 24 bits", FLIC_TYPE_FLC, 1, 320, 200, 24, RESULT_BAD_FORMAT},
        {"extended FLC of 16 bits", FLIC_TYPE_DTA, 1, 320, 200, 16, RESULT_BAD_FORMAT},
        {"extended FLC of 8 bits", FLIC_TYPE_DTA, 1, 320, 200, 8, RESULT_BAD_FORMAT},
        {"FLC of depth 0, taken as 8", FLIC_TYPE_FLC, 1, 320, 200, 0, RESULT_SUCCESS},
        {"FLI of depth 0", FLIC_TYPE_FLI, 1, 320, 200, 0, RESULT_SUCCESS},
        {"FLC at the pixel budget", FLIC_TYPE_FLC, 1, 16384, 16384, 8, RESULT_SUCCESS},
        {"FLC one column past the budget", FLIC_TYPE_FLC, 1, 16385, 16384, 8, RESULT_BAD_FORMAT},
        {"FLC of 32768 x 32767", FLIC_TYPE_FLC, 1, 32768, 32767, 8, RESULT_BAD_FORMAT},
        {"FLC of the largest size a header holds", FLIC_TYPE_FLC, 1, 65535, 65535, 8,
         RESULT_BAD_FORMAT},
        {"FLC of one long row", FLIC_TYPE_FLC, 1, 65535, 4096, 8, RESULT_SUCCESS},
        {"most frames", FLIC_TYPE_FLC, 4000, 8, 8, 8, RESULT_SUCCESS},
        {"one frame too many", FLIC_TYPE_FLC, 4001, 8, 8, 8, RESULT_BAD_FORMAT},
        {"no frames", FLIC_TYPE_FLC, 0, 8, 8, 8, RESULT_SUCCESS},
        {"not a FLIC type", 0xAF13, 1, 8, 8, 8, RESULT_BAD_FORMAT},
        {"frame type as file type", FRAME_TYPE, 1, 8, 8, 8, RESULT_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderFields fields;
        fields.type = c.type;
        fields.frames = c.frames;
        fields.width = c.width;
        fields.height = c.height;
        fields.depth = c.depth;
        const FlicHeader header = MakeHeader(fields);

        // A null request must be accepted in both modes, and the verdict may not depend on the
        // mode.
        EXPECT_EQ(ValidateHeader(header, nullptr, VALIDATE_ONLY), c.expected);
        EXPECT_EQ(ValidateHeader(header, nullptr, VALIDATE_AND_FILL), c.expected);

        FileInfoRecord info = PrefilledRecord();
        InfoRequest request = RequestFor(&info, 77);
        EXPECT_EQ(ValidateHeader(header, &request, VALIDATE_AND_FILL), c.expected);
        const FileInfoRecord before = PrefilledRecord();
        // A refused header must leave no trace, so the checks have to finish before filling
        // starts. Page 77 helps to show this: for a one-frame file, filling would have changed it
        // to 1.
        if (c.expected != RESULT_SUCCESS) {
            EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0) << "record written";
            EXPECT_EQ(request.pageNumber, 77);
        } else {
            // One field is enough to prove that filling took place; the next test checks the
            // values.
            EXPECT_EQ(info.width, c.width);
        }

        // Checking only never writes the record.
        FileInfoRecord unread = PrefilledRecord();
        InfoRequest checkOnly = RequestFor(&unread, 77);
        EXPECT_EQ(ValidateHeader(header, &checkOnly, VALIDATE_ONLY), c.expected);
        EXPECT_EQ(std::memcmp(&unread, &before, sizeof(unread)), 0);
        EXPECT_EQ(checkOnly.pageNumber, 77);
    }
}

TEST(FillFileInfo, WritesEveryFieldAndKeepsHostBytes) {
    HeaderFields fields;
    fields.type = FLIC_TYPE_FLC;
    fields.frames = 10;
    fields.width = 640;
    fields.height = 480;
    fields.depth = 8;
    FileInfoRecord info = PrefilledRecord();
    // Bits the host has already set must survive: 0x10001 with 0x20 added gives the 0x10021
    // expected below.
    info.flags = 0x10001;
    InfoRequest request = RequestFor(&info, 3);
    FillFileInfo(MakeHeader(fields), &request);

    EXPECT_EQ(info.format, FORMAT_FLC);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.imageSize, 307200u);
    const char text[] = "Raw, RLE, Delta.";
    static_assert(sizeof(text) == 17);
    EXPECT_EQ(std::memcmp(info.compression, text, sizeof(text)), 0);
    // The text takes 16 characters and a terminator. The rest of the buffer keeps the host's
    // bytes, so it must not be cleared or padded with zeros.
    for (size_t k = sizeof(text); k < kCompressionTextSize; ++k) {
        EXPECT_EQ(static_cast<uint8_t>(info.compression[k]), kUntouched)
            << "compression byte " << k;
    }
    EXPECT_EQ(info.field60, 0);
    EXPECT_EQ(info.field64, 1);
    EXPECT_EQ(info.pageNumber, 3);
    EXPECT_EQ(request.pageNumber, 3);
    EXPECT_EQ(info.totalPages, 10);
    EXPECT_EQ(info.field76, 10000);
    EXPECT_EQ(info.field80, 10000);
    EXPECT_EQ(info.flags, 0x10021u);
    EXPECT_EQ(info.field88, 0);
    EXPECT_EQ(info.width2, 640);
    EXPECT_EQ(info.height2, 480);
    for (uint8_t b : info.host4) EXPECT_EQ(b, kUntouched);
    for (uint8_t b : info.host32) EXPECT_EQ(b, kUntouched);

    // The same record is filled again, with 0x20 already set in its flags. Toggling would give
    // 0x10001 and adding would give 0x10041.
    fields.type = FLIC_TYPE_FLI;
    fields.width = 320;
    fields.height = 200;
    FillFileInfo(MakeHeader(fields), &request);
    EXPECT_EQ(info.format, FORMAT_FLI);
    EXPECT_EQ(info.flags, 0x10021u) << "the multi-page bit is set, not toggled";
}

// The expected sizes follow (width * depth + 31) / 32 * 4 * height with whole-number division. For
// 7 pixels of 16 bits, 112 bits fill 4 words, or 16 bytes. In the last case the sum is 4294836256,
// still below 2^32, and gives rows of 536854532 bytes; only the multiplication by the height
// wraps.
TEST(FillFileInfo, ImageSizePadsRowsToWords) {
    struct Case {
        uint16_t width, height, depth;
        uint32_t expected;
    } cases[] = {
        {640, 480, 8, 307200},
        {7, 3, 8, 8 * 3},  // rows of 7 pixels take 8 bytes
        {1, 2, 8, 4 * 2},
        {8, 1, 8, 8},
        {9, 1, 1, 4},
        {7, 1, 16, 16},
        {0, 100, 8, 0},
        {7, 3, 0, 8 * 3},  // depth 0 is read as 8 bits
        // 32-bit unsigned arithmetic throughout: the product wraps.
        {65535, 65535, 65535, static_cast<uint32_t>(536854532ull * 65535ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        HeaderFields fields;
        fields.width = c.width;
        fields.height = c.height;
        fields.depth = c.depth;
        FileInfoRecord info{};
        InfoRequest request = RequestFor(&info, 1);
        // Calling the fill directly lets sizes that validation would refuse reach the arithmetic.
        FillFileInfo(MakeHeader(fields), &request);
        EXPECT_EQ(info.imageSize, c.expected);
    }
}

// Files from games carry a depth of 0; their pictures are 8 bits like every other.
TEST(FillFileInfo, DepthZeroIsReportedAsEight) {
    for (const uint16_t type : {FLIC_TYPE_FLC, FLIC_TYPE_FLI}) {
        HeaderFields fields;
        fields.type = type;
        fields.width = 10;
        fields.height = 2;
        fields.depth = 0;
        FileInfoRecord info{};
        InfoRequest request = RequestFor(&info, 1);
        // The checks below mean nothing unless the record was filled, so a refusal ends the test
        // here.
        ASSERT_EQ(ValidateHeader(MakeHeader(fields), &request, VALIDATE_AND_FILL), RESULT_SUCCESS);
        EXPECT_EQ(info.bitsPerPixel, 8);
        // Ten pixels of 8 bits are 80 bits, rounded up to 3 words or 12 bytes a row.
        EXPECT_EQ(info.imageSize, 12u * 2);
    }
}

// Valid pages run from 1 to the frame count. With 10 frames, pages 11, 0 and -3 all become 10;
// with no frames no page is valid, so every request becomes 0.
TEST(FillFileInfo, PageOutOfRangeBecomesTheFrameCount) {
    struct Case {
        uint16_t frames;
        int32_t asked, expected;
    } cases[] = {
        {10, 1, 1},   {10, 10, 10}, {10, 11, 10}, {10, 0, 10},
        {10, -3, 10}, {0, 0, 0},    {0, 1, 0},    {0, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frames << ", page " << c.asked);
        HeaderFields fields;
        fields.frames = c.frames;
        FileInfoRecord info{};
        InfoRequest request = RequestFor(&info, c.asked);
        FillFileInfo(MakeHeader(fields), &request);
        // The corrected page goes to both the request and the record, and the two must agree.
        EXPECT_EQ(request.pageNumber, c.expected);
        EXPECT_EQ(info.pageNumber, c.expected);
        EXPECT_EQ(info.totalPages, c.frames);

        // Without a record to fill the request still learns its page.
        InfoRequest bare = RequestFor(nullptr, c.asked);
        // The page correction must therefore not depend on fileInfo being set.
        FillFileInfo(MakeHeader(fields), &bare);
        EXPECT_EQ(bare.pageNumber, c.expected);
    }
}

}  // namespace
}  // namespace flictest
