// Finding where a frame record starts by walking the records from the first.
#include "container/frame_walk.h"

#include <gtest/gtest.h>

#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

// Records of different sizes and types, so that each step of the walk adds its own size.
std::vector<Bytes> Records() {
    return {
        Frame({Chunk(CHUNK_BLACK, {})}),
        Frame({Chunk(CHUNK_BYTE_RUN, Bytes(33, 1)), Chunk(CHUNK_BLACK, {})}),
        Frame({}, PREFIX_TYPE),
        Frame({Chunk(CHUNK_FLI_COPY, Bytes(101, 2))}, 0x1234),
    };
}

// The file with its first record at `oframe1` (0 means right behind the header).
Bytes FileWithRecordsAt(uint32_t oframe1) {
    HeaderFields fields;
    fields.frames = 3;
    fields.oframe1 = oframe1;
    const uint32_t first = oframe1 != 0 ? oframe1 : kFlicHeaderSize;
    std::vector<Bytes> records = Records();
    records.insert(records.begin(), Bytes(first - kFlicHeaderSize, 0xEE));
    return FlicFile(fields, records);
}

TEST(FindFrameOffset, AddsTheSizesOfTheRecordsBefore) {
    TempDir dir;
    const std::vector<Bytes> records = Records();
    for (uint32_t oframe1 : {0u, 128u, 0x200u}) {
        const Bytes bytes = FileWithRecordsAt(oframe1);
        OpenFile file(OpenFixture(dir.path("walk.flc"), bytes, true));
        ASSERT_TRUE(file.ok());
        HeaderFields fields;
        fields.oframe1 = oframe1;
        const FlicHeader header = MakeHeader(fields);

        uint32_t expected = oframe1 != 0 ? oframe1 : kFlicHeaderSize;
        for (uint32_t index = 0; index <= records.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "oframe1 " << oframe1 << ", index " << index);
            // Wherever the caller stands, the walk puts the position back.
            const int32_t before = 5 + static_cast<int32_t>(index) * 3;
            ASSERT_EQ(KernelSeek(file.get(), before, KERNEL_SEEK_SET), before);
            uint32_t offset = 0;
            EXPECT_EQ(FindFrameOffset(index, &offset, header, file.get()), RESULT_SUCCESS);
            EXPECT_EQ(offset, expected);
            EXPECT_EQ(Position(file.get()), before);
            if (index < records.size()) expected += static_cast<uint32_t>(records[index].size());
        }
        EXPECT_EQ(expected, bytes.size());
    }
}

TEST(FindFrameOffset, ShortFrameHeaderFails) {
    TempDir dir;
    const std::vector<Bytes> records = Records();
    Bytes bytes = FileWithRecordsAt(0);
    // Cut the third record's header short.
    const size_t third = kFlicHeaderSize + records[0].size() + records[1].size();
    bytes.resize(third + 10);
    OpenFile file(OpenFixture(dir.path("short.flc"), bytes, true));
    ASSERT_TRUE(file.ok());
    const FlicHeader header = MakeHeader(HeaderFields{});

    uint32_t offset = 0;
    EXPECT_EQ(FindFrameOffset(2, &offset, header, file.get()), RESULT_SUCCESS);
    EXPECT_EQ(offset, third);
    // The out offset keeps the sum of the records walked over.
    EXPECT_EQ(FindFrameOffset(3, &offset, header, file.get()), RESULT_READ_FAILED);
    EXPECT_EQ(offset, third);
    // The position is not put back: it stays where the short read ended.
    EXPECT_EQ(Position(file.get()), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(FindFrameOffset(1, &offset, header, file.get()), RESULT_SUCCESS);
}

TEST(FindFrameOffset, KernelFailuresAreSeekOrReadFailures) {
    TempDir dir;
    const std::string path = dir.path("sweep.flc");
    WriteFileBytes(path, FileWithRecordsAt(0x200));
    HeaderFields fields;
    fields.oframe1 = 0x200;
    const FlicHeader header = MakeHeader(fields);
    FailureSweep(
        [&] {
            OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
            if (!file.ok()) return RESULT_OPEN_FAILED;
            uint32_t offset = 0;
            return FindFrameOffset(3, &offset, header, file.get());
        },
        [](KernelService service, int32_t, Result result) {
            if (service == KERNEL_SERVICE_OPEN) {
                EXPECT_EQ(result, RESULT_OPEN_FAILED);
            } else if (service == KERNEL_SERVICE_SEEK) {
                EXPECT_EQ(result, RESULT_SEEK_FAILED);
            } else {
                EXPECT_EQ(result, RESULT_READ_FAILED) << "service " << service;
            }
        });
}

}  // namespace
}  // namespace flictest
