// Writing a new file header and patching the header after frames were added, removed or grown.
#include "container/header_write.h"

#include <gtest/gtest.h>

#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

// The file starts out as 300 pattern bytes and the position stands at 250, so a writer that
// started from the caller's position, cut the file or wrote past its 128 bytes would show in the
// comparison at the end.
TEST(WriteNewHeader, WritesAOnePageFlcHeaderAtTheStart) {
    TempDir dir;
    const Bytes old = PatternBytes(300);
    BitmapRecord bitmap{};
    bitmap.width = 0x12345;  // only the low 16 bits go into the header
    // 70000 is 0x11170, so the header must hold 0x1170, which is 4464, while the bitmap's own
    // height stays as it is.
    bitmap.height = 70000;
    SaveRequest request{};
    request.bitmap = &bitmap;
    {
        OpenFile file(OpenFixture(dir.path("new.flc"), old));
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(KernelSeek(file.get(), 250, KERNEL_SEEK_SET), 250);
        // Success has to come with the position right behind the header, because the records of
        // the file start there.
        EXPECT_EQ(WriteNewHeader(file.get(), request), RESULT_SUCCESS);
        EXPECT_EQ(Position(file.get()), static_cast<int32_t>(kFlicHeaderSize));
    }

    // The expected header is built field by field rather than read back through FlicHeader, so a
    // wrong field offset cannot cancel itself out. The fields up to the first fill take 20 bytes,
    // the 60 zeros reach byte 80, the two frame offsets take 80 to 87, and the last 40 zeros end
    // at 128.
    ByteBuilder expected;
    expected.u32(128).u16(FLIC_TYPE_FLC).u16(0).u16(0x2345).u16(70000 & 0xFFFF);
    expected.u16(8).u16(3).u32(0).fill(60, 0).u32(128).u32(0).fill(40, 0);
    const Bytes now = ReadFileBytes(dir.path("new.flc"));
    // The length stays at 300: the header is written over the old bytes without truncating the
    // file, and the 172 bytes behind it must be the old ones.
    ASSERT_EQ(now.size(), old.size());
    EXPECT_EQ(Bytes(now.begin(), now.begin() + kFlicHeaderSize), expected.data());
    EXPECT_EQ(Bytes(now.begin() + kFlicHeaderSize, now.end()),
              Bytes(old.begin() + kFlicHeaderSize, old.end()));
}

TEST(WriteNewHeader, FailedSeekOrWriteGivesItsCode) {
    TempDir dir;
    BitmapRecord bitmap{};
    bitmap.width = 4;
    bitmap.height = 2;
    SaveRequest request{};
    request.bitmap = &bitmap;
    // A new header takes one seek and then one write, and each has its own result code, so a
    // caller can tell which step failed.
    const struct {
        KernelService service;
        Result code;
    } cases[] = {{KERNEL_SERVICE_SEEK, RESULT_SEEK_FAILED},
                 {KERNEL_SERVICE_WRITE, RESULT_WRITE_FAILED}};
    for (const auto& c : cases) {
        OpenFile file(OpenFixture(dir.path("new.flc"), {}));
        ASSERT_TRUE(file.ok());
        // The failure is armed only after the fixture is open, so that the first call counted is
        // the one made by WriteNewHeader and not one made while the file was being prepared.
        KernelTestResetFailures();
        KernelTestFailNthCall(c.service, 1);
        EXPECT_EQ(WriteNewHeader(file.get(), request), c.code) << c.service;
        // Disarmed before the next round, whose fixture needs working kernel calls to be written
        // and opened.
        KernelTestResetFailures();
    }
    // A file opened for reading refuses the write by itself.
    OpenFile readOnly(OpenFixture(dir.path("ro.flc"), PatternBytes(200), true));
    ASSERT_TRUE(readOnly.ok());
    EXPECT_EQ(WriteNewHeader(readOnly.get(), request), RESULT_WRITE_FAILED);
}

// A header whose unread areas hold a pattern, so that bytes the update must keep show.
Bytes PatternedHeader(uint16_t frames, uint32_t size) {
    HeaderFields fields;
    fields.frames = frames;
    fields.size = size;
    fields.width = 320;
    fields.height = 200;
    fields.speed = 70;
    fields.oframe1 = 128;
    fields.oframe2 = 900;
    Bytes header = FlicHeaderBytes(fields);
    const Bytes pattern = PatternBytes(kFlicHeaderSize, 9);
    // The pattern leaves out bytes 0 to 19, which hold the fields from size to flags, and bytes 80
    // to 87, which hold oframe1 and oframe2. The tests compare those by value and the patterned
    // areas byte by byte.
    for (size_t k = 20; k < 80; ++k) header[k] = pattern[k];
    for (size_t k = 88; k < kFlicHeaderSize; ++k) header[k] = pattern[k];
    return header;
}

TEST(UpdateHeader, ModesChangeFramesAndSizeThenApplyThePatch) {
    // None of these values equals what PatternedHeader writes, and 2 is not the frame count that a
    // patched case would reach by counting alone, so a patched field cannot pass for a kept one.
    const HeaderPatch patch{2, 640, 480, 33, 0x200, 0x1234};
    // The delta is added for add, append and grow and subtracted for remove: 1000 and 900 give
    // 1900 or 100. Both counters work modulo their width, so 100 - 200 gives 0xFFFFFF9C in 32
    // bits, 0xFFFFFFF0 + 0x20 gives 0x10, and a 16-bit frame count of 0xFFFF goes to 0.
    struct Case {
        const char* what;
        int32_t mode;
        uint16_t frames;
        uint32_t size, delta;
        bool withPatch;
        uint16_t expectedFrames;
        uint32_t expectedSize;
    } cases[] = {
        {"add", UPDATE_ADD_FRAME, 3, 1000, 900, false, 4, 1900},
        {"append", UPDATE_APPEND_FRAME, 3, 1000, 900, false, 4, 1900},
        {"remove", UPDATE_REMOVE_FRAME, 3, 1000, 900, false, 2, 100},
        {"grow", UPDATE_GROW, 3, 1000, 900, false, 3, 1900},
        // The patch comes after the mode's change: its frame count is what stays.
        {"add with patch", UPDATE_ADD_FRAME, 7, 1000, 10, true, 2, 1010},
        {"append with patch", UPDATE_APPEND_FRAME, 7, 1000, 10, true, 2, 1010},
        {"remove with patch", UPDATE_REMOVE_FRAME, 3, 1000, 10, true, 2, 990},
        {"grow ignores the patch", UPDATE_GROW, 3, 1000, 10, true, 3, 1010},
        // Counts wrap around rather than saturate.
        {"frames wrap up", UPDATE_ADD_FRAME, 0xFFFF, 1000, 0, false, 0, 1000},
        {"frames wrap down", UPDATE_REMOVE_FRAME, 0, 1000, 0, false, 0xFFFF, 1000},
        {"size wraps down", UPDATE_REMOVE_FRAME, 1, 100, 200, false, 0, 0xFFFFFF9Cu},
        {"size wraps up", UPDATE_GROW, 1, 0xFFFFFFF0u, 0x20, false, 1, 0x10},
        {"unknown mode keeps the header", 9, 3, 1000, 900, true, 3, 1000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes header = PatternedHeader(c.frames, c.size);
        ByteBuilder fileBytes;
        // 500 bytes stand behind the header as if they were frames, so that a write longer than
        // the header would be seen.
        fileBytes.bytes(header).bytes(PatternBytes(500, 3));
        {
            OpenFile file(OpenFixture(dir.path("update.flc"), fileBytes.data()));
            ASSERT_TRUE(file.ok());
            // An unknown mode also returns success: it leaves the header's values alone and is not
            // an error.
            ASSERT_EQ(UpdateHeader(file.get(), c.delta, c.mode, c.withPatch ? &patch : nullptr),
                      RESULT_SUCCESS);
        }

        const Bytes now = ReadFileBytes(dir.path("update.flc"));
        ASSERT_EQ(now.size(), fileBytes.size());
        const FlicHeader after = HeaderOf(now);
        EXPECT_EQ(after.frames, c.expectedFrames);
        EXPECT_EQ(after.size, c.expectedSize);
        // The patch is used only by add, append and remove. Growing a file and the unknown mode 9
        // must ignore it even when the caller passes one.
        const bool patched = c.withPatch && c.mode != UPDATE_GROW && c.mode != 9;
        const FlicHeader before = HeaderOf(header);
        EXPECT_EQ(after.width, patched ? patch.width : before.width);
        EXPECT_EQ(after.height, patched ? patch.height : before.height);
        EXPECT_EQ(after.speed, patched ? patch.speed : before.speed);
        EXPECT_EQ(after.oframe1, patched ? patch.oframe1 : before.oframe1);
        EXPECT_EQ(after.oframe2, patched ? patch.oframe2 : before.oframe2);
        // Everything else stays as read, the frames behind the header too.
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.depth, before.depth);
        EXPECT_EQ(after.flags, before.flags);
        EXPECT_EQ(Bytes(now.begin() + 20, now.begin() + 80),
                  Bytes(header.begin() + 20, header.begin() + 80));
        // This range takes in the last 40 header bytes as well as the 500 behind the header. The
        // gap from 80 to 87 is covered by the two oframe checks above.
        EXPECT_EQ(Bytes(now.begin() + 88, now.end()),
                  Bytes(fileBytes.data().begin() + 88, fileBytes.data().end()));
    }
}

TEST(UpdateHeader, PutsThePositionBackUnlessItWasAtTheStart) {
    struct Case {
        // A caller standing at 0 is left at 128, right behind the header, just as after
        // WriteNewHeader. For other positions the update returns to where it began, even to 5,
        // which lies inside the header it has just rewritten.
        int32_t before, after;
    } cases[] = {{0, 128}, {5, 5}, {128, 128}, {5000, 5000}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ByteBuilder bytes;
        bytes.bytes(PatternedHeader(1, 6000)).fill(6000 - kFlicHeaderSize, 0);
        OpenFile file(OpenFixture(dir.path("pos.flc"), bytes.data()));
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(KernelSeek(file.get(), c.before, KERNEL_SEEK_SET), c.before);
        ASSERT_EQ(UpdateHeader(file.get(), 16, UPDATE_GROW, nullptr), RESULT_SUCCESS);
        EXPECT_EQ(Position(file.get()), c.after);
    }
}

TEST(UpdateHeader, ShortHeaderAndRefusedWrite) {
    TempDir dir;
    {
        // With 100 of the 128 bytes present the read fails before anything is written, so the file
        // must not grow to a full header.
        const Bytes shortFile = PatternedHeader(1, 100);
        OpenFile file(
            OpenFixture(dir.path("short.flc"), Bytes(shortFile.begin(), shortFile.begin() + 100)));
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(UpdateHeader(file.get(), 16, UPDATE_ADD_FRAME, nullptr), RESULT_READ_FAILED);
        EXPECT_EQ(ReadFileBytes(dir.path("short.flc")).size(), 100u);
    }
    {
        // Here the header is complete and reads well, so the refusal can only come from the write
        // to a file opened for reading.
        OpenFile file(OpenFixture(dir.path("ro.flc"), PatternedHeader(1, 128), true));
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(UpdateHeader(file.get(), 16, UPDATE_ADD_FRAME, nullptr), RESULT_WRITE_FAILED);
    }
}

TEST(UpdateHeader, EveryKernelFailureIsReported) {
    TempDir dir;
    const std::string path = dir.path("sweep.flc");
    ByteBuilder bytes;
    bytes.bytes(PatternedHeader(3, 1000)).fill(1000 - kFlicHeaderSize, 0);
    FailureSweep(
        [&] {
            // The file is written anew for each run, since a run may already have raised its frame
            // count before it failed.
            WriteFileBytes(path, bytes.data());
            OpenFile file(
                KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
            if (!file.ok()) return RESULT_OPEN_FAILED;
            // Standing at 700 rather than 0 makes the update put the position back, which adds the
            // last seek of the sweep.
            if (KernelSeek(file.get(), 700, KERNEL_SEEK_SET) != 700) return RESULT_SEEK_FAILED;
            return UpdateHeader(file.get(), 50, UPDATE_ADD_FRAME, nullptr);
        },
        [&](KernelService service, int32_t n, Result result) {
            SCOPED_TRACE(testing::Message() << "service " << service << " call " << n);
            switch (service) {
                case KERNEL_SERVICE_OPEN:
                    EXPECT_EQ(result, RESULT_OPEN_FAILED);
                    break;
                case KERNEL_SERVICE_READ:
                    EXPECT_EQ(result, RESULT_READ_FAILED);
                    break;
                case KERNEL_SERVICE_WRITE:
                    EXPECT_EQ(result, RESULT_WRITE_FAILED);
                    break;
                case KERNEL_SERVICE_SEEK:
                    // For seeks the test asks only for a negative code, whereas the other services
                    // must give exactly their own.
                    EXPECT_NE(result, RESULT_SUCCESS);
                    EXPECT_LT(result, 0);
                    break;
                default:
                    ADD_FAILURE() << "unexpected service";
                    break;
            }
            // Seeks: the caller's, noting the position, before the read, before the write, and
            // putting the position back, which alone comes after the header is written.
            const bool written = service == KERNEL_SERVICE_SEEK && n == 5;
            // If the fifth seek fails, the caller gets an error although the file already counts 4
            // frames. An error from UpdateHeader therefore does not prove that the header is
            // unchanged.
            EXPECT_EQ(HeaderOf(ReadFileBytes(path)).frames, written ? 4 : 3);
        });
}

}  // namespace
}  // namespace flictest
