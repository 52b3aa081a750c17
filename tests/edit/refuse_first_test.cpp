// Saves that are refused leave the file as it was: every check comes before the first change.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/stamps_fixtures.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 6;
constexpr uint16_t kH = 4;

// A small PSTAMP chunk: a 2 x 1 stamp stored uncompressed.
Bytes StampChunk() {
    ByteBuilder b;
    b.u16(1).u16(2).u16(1);
    b.append(ByteBuilder().bytes(Chunk(CHUNK_FLI_COPY, {3, 4})));
    return Chunk(CHUNK_PSTAMP, b.data());
}

// Page 1 with a stamp and the given chunks behind it, then page 2 as a full frame.
Bytes StampedFile(const std::vector<Bytes>& pageOneChunks, int64_t pageOneSizeChange = 0) {
    const Picture one = SeededPicture(kW, kH, 1);
    const Picture two = SeededPicture(kW, kH, 2);
    std::vector<Bytes> chunks = {StampChunk()};
    chunks.insert(chunks.end(), pageOneChunks.begin(), pageOneChunks.end());
    Bytes first = Frame(chunks);
    const uint32_t size = static_cast<uint32_t>(first.size() + pageOneSizeChange);
    first[0] = static_cast<uint8_t>(size);
    first[1] = static_cast<uint8_t>(size >> 8);
    first[2] = static_cast<uint8_t>(size >> 16);
    first[3] = static_cast<uint8_t>(size >> 24);
    HeaderFields fields;
    fields.frames = 2;
    fields.width = kW;
    fields.height = kH;
    fields.oframe2 = static_cast<uint32_t>(128 + size);
    return FlicFile(fields, {first, Frame({FullPaletteChunk(two.palette), CopyChunk(two.pixels)})});
}

TEST(RefuseFirst, InsertBeforeAStampedPageOneKeepsTheFileWhenALaterCheckRefuses) {
    const Picture one = SeededPicture(kW, kH, 1);
    const std::vector<Bytes> good = {FullPaletteChunk(one.palette), CopyChunk(one.pixels)};
    const struct {
        const char* name;
        Bytes file;
        bool stampSource;
        KernelService failing;  // KERNEL_SERVICE_COUNT: none
        int32_t expected;
    } cases[] = {
        // Page 1 claims to run past the end of the file.
        {"page 1 past the end", StampedFile(good, 5000), false, KERNEL_SERVICE_COUNT,
         RESULT_BAD_FORMAT},
        // Page 1 cannot be decoded: a chunk of a type no decoder knows.
        {"page 1 undecodable", StampedFile({Chunk(0x77, {1, 2})}), false, KERNEL_SERVICE_COUNT,
         RESULT_BAD_FORMAT},
        // The new stamp cannot be scaled.
        {"stamp resize fails", StampedFile(good), true, KERNEL_SERVICE_RESIZE_BITMAP,
         RESULT_NO_MEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("insert.flc");
        WriteFileBytes(path, c.file);
        SaveHost host(SeededPicture(kW, kH, 9));
        SaveRequest* request = host.Request(path, 1, SAVE_FLAGS_INSERT);
        // A stamp source larger than a stamp, so that it is scaled.
        TestBitmap large;
        KernelTestResetFailures();
        if (c.stampSource) {
            ASSERT_TRUE(large.Make(300, 200, PatternPixels(300, 200, 3)));
            request->stampSource = large.get();
            // The first resize is the save's own, of its source to the file's size.
            KernelTestFailNthCall(c.failing, 2);
        }
        EXPECT_EQ(fltSave(request), c.expected);
        KernelTestResetFailures();
        EXPECT_EQ(ReadFileBytes(path), c.file) << "a refused insert changed the file";
        EXPECT_EQ(host.cleanupCalls, 1);
    }
}

// Sources a file header cannot describe, or beyond the pixel budget.
TEST(RefuseFirst, SourcesBeyondSixteenBitSizesAreRefusedBeforeAFileIsMade) {
    const struct {
        int32_t width, height;
    } cases[] = {{65536, 2}, {3, 65536}, {100000, 100000}, {-1, 3}, {16385, 16384}, {65535, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TempDir dir;
        const std::string path = dir.path("wide.flc");
        SaveHost host(SeededPicture(3, 3, 4));
        SaveRequest* request = host.Request(path);
        const BitmapRecord kept = *host.source();
        host.source()->width = c.width;
        host.source()->height = c.height;
        EXPECT_EQ(fltSave(request), RESULT_BAD_FORMAT);
        *host.source() = kept;
        EXPECT_EQ(host.prepareCalls, 0);
        EXPECT_EQ(host.cleanupCalls, 0);
        EXPECT_FALSE(std::filesystem::exists(path)) << "a refused save created the file";
    }
}

// A small file whose header declares a picture beyond the budget: every edit refuses it before
// the host's bitmap is resized to it, the host is asked for anything, or the file changes.
TEST(RefuseFirst, FilesDeclaringPicturesBeyondTheBudgetAreLeftAlone) {
    HeaderFields fields;
    fields.width = 32768;
    fields.height = 32767;
    const Bytes file = FlicFile(fields, {Frame({Chunk(CHUNK_BLACK, {})})});
    for (uint32_t saveFlags : {0u, 0x400u, 0x800u, 0x4u}) {
        SCOPED_TRACE(saveFlags);
        TempDir dir;
        const std::string path = dir.path("huge.flc");
        WriteFileBytes(path, file);
        SaveHost host(SeededPicture(3, 3, 4));
        const KernelLiveCounts before = LiveCounts();
        SaveRequest* request = host.Request(path, 1, saveFlags & 0xC00u, saveFlags & 0x4u);
        EXPECT_EQ(fltSave(request), RESULT_BAD_FORMAT);
        EXPECT_EQ(host.source()->width, 3);
        EXPECT_EQ(host.prepareCalls, 0);
        EXPECT_EQ(ReadFileBytes(path), file);
        EXPECT_TRUE(SameCounts(LiveCounts(), before)) << Describe(LiveCounts());
    }
    TempDir dir;
    const std::string path = dir.path("huge.flc");
    WriteFileBytes(path, file);
    DeletePageRequest deletion{path.c_str(), 1};
    EXPECT_EQ(fltDeletePage(&deletion), RESULT_BAD_FORMAT);
    EXPECT_EQ(ReadFileBytes(path), file);
}

}  // namespace
}  // namespace flictest
