// fltInfo and fltFreeData: probing an open file and the decoding state attached for it.
#include <gtest/gtest.h>

#include <cstring>

#include "host/exports.h"
#include "tests/support/container_fixtures.h"

namespace flictest {
namespace {

constexpr uint16_t kWidth = 8;
constexpr uint16_t kHeight = 4;

Bytes SmallFlc(uint16_t frames = 3) {
    HeaderFields fields;
    fields.frames = frames;
    fields.width = kWidth;
    fields.height = kHeight;
    // As many records as the header counts, so that the header and the content agree for any frame
    // count.
    std::vector<Bytes> records(frames, Frame({Chunk(CHUNK_BLACK, {})}));
    return FlicFile(fields, records);
}

// fltInfo on `file`, as the host calls it.
Result Info(int32_t file, FileInfoRecord* info, DecodeStateHolder* holder, int32_t page = 1) {
    // Everything the request does not set stays zero. A page number of 0 asks for the last page,
    // and a null holder asks for the record alone.
    InfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = info;
    request.pageNumber = page;
    request.holder = holder;
    return fltInfo(&request);
}

// Takes the kernel's live counts before each test and compares them afterwards, so a test that
// leaves an object behind fails even if its own checks pass. TearDown runs once the locals of the
// test body are gone, which means that files held by an OpenFile there are closed by then. An
// attached state has to be released with fltFreeData in the test itself.
class InfoTest : public testing::Test {
  protected:
    void SetUp() override { baseline_ = LiveCounts(); }
    void TearDown() override {
        EXPECT_TRUE(SameCounts(baseline_, LiveCounts())) << Describe(LiveCounts());
    }
    // Each call uses the same file name, so a test works with one such file at a time. It is
    // opened for reading only, which is enough for probing.
    int32_t Open(const Bytes& bytes) { return OpenFixture(dir_.path("info.flc"), bytes, true); }

    TempDir dir_;
    KernelLiveCounts baseline_{};
};

TEST_F(InfoTest, FilesShorterThanAHeaderCannotBeRead) {
    const Bytes whole = SmallFlc();
    // An empty file, a single byte and one byte less than the 128-byte header: all of them are
    // read failures, not format errors.
    for (size_t length : {size_t{0}, size_t{1}, size_t{127}}) {
        SCOPED_TRACE(length);
        OpenFile file(Open(Bytes(whole.begin(), whole.begin() + length)));
        ASSERT_TRUE(file.ok());
        HolderBox box;
        FileInfoRecord info{};
        EXPECT_EQ(Info(file.get(), &info, &box.holder), RESULT_READ_FAILED);
        EXPECT_EQ(box.state(), nullptr);
        // The record started out zeroed, and a failed probe must not fill in its format.
        EXPECT_EQ(info.format, 0);
    }
}

TEST_F(InfoTest, RefusedHeaderAttachesNothing) {
    struct Case {
        const char* what;
        uint16_t type, frames, depth;
    } cases[] = {
        {"not a FLIC file", 0x1234, 1, 8},
        {"too many frames", FLIC_TYPE_FLC, 4001, 8},
        {"FLC of 16 bits", FLIC_TYPE_FLC, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeaderFields fields;
        fields.type = c.type;
        fields.frames = c.frames;
        fields.depth = c.depth;
        // The files carry no frame records, so the verdict has to come from the header alone. The
        // header itself is complete, which is why the result is a bad format and not a failed
        // read.
        OpenFile file(Open(FlicFile(fields, {})));
        ASSERT_TRUE(file.ok());
        HolderBox box;
        FileInfoRecord info{};
        EXPECT_EQ(Info(file.get(), &info, &box.holder), RESULT_BAD_FORMAT);
        EXPECT_EQ(box.state(), nullptr);
        EXPECT_EQ(info.format, 0);
    }
}

TEST_F(InfoTest, WithoutHolderOnlyFillsTheRecord) {
    OpenFile file(Open(SmallFlc()));
    ASSERT_TRUE(file.ok());
    FileInfoRecord info{};
    // Page 0 stands for the last page: with three frames the record comes back with page number 3.
    EXPECT_EQ(Info(file.get(), &info, nullptr, 0), RESULT_SUCCESS);
    EXPECT_EQ(info.format, FORMAT_FLC);
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.totalPages, 3);
    EXPECT_EQ(info.pageNumber, 3);
    EXPECT_EQ(Position(file.get()), static_cast<int32_t>(kFlicHeaderSize));
}

// Probing costs no picture's memory: the canvas gets its pixels with the first load.
TEST_F(InfoTest, AttachesACanvasOfThePictureSizeWithoutPixels) {
    OpenFile file(Open(SmallFlc()));
    ASSERT_TRUE(file.ok());
    // Start anywhere: fltInfo reads the header from the start.
    ASSERT_EQ(KernelSeek(file.get(), 200, KERNEL_SEEK_SET), 200);
    HolderBox box;
    FileInfoRecord info{};
    // Counted after the file was opened, so the open handle is in both counts and any difference
    // comes from probing.
    const KernelLiveCounts before = LiveCounts();
    ASSERT_EQ(Info(file.get(), &info, &box.holder), RESULT_SUCCESS);
    EXPECT_EQ(Position(file.get()), static_cast<int32_t>(kFlicHeaderSize));
    // The canvas already knows its size and depth, but no bitmap memory has been taken for it.
    EXPECT_EQ(LiveCounts().bitmaps, before.bitmaps);

    FlicDecodeState* state = box.state();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->canvas.width, kWidth);
    EXPECT_EQ(state->canvas.height, kHeight);
    EXPECT_EQ(KernelBitmapDepth(&state->canvas), 8);
    EXPECT_EQ(state->framesApplied, 0);
    EXPECT_EQ(state->canvas.palette, 0u);
    for (uint8_t c : state->palette) ASSERT_EQ(c, 0);
    uint8_t pixels[kWidth];
    // Reading a row gives 0 bytes as long as the canvas has no pixels.
    EXPECT_EQ(KernelGetRow(&state->canvas, pixels, 0, kWidth), 0);
    // The second argument has no effect on the result: the tests pass 12345, 0 and 7 and get 1
    // each time.
    EXPECT_EQ(fltFreeData(state, 12345), 1);
    EXPECT_TRUE(SameCounts(LiveCounts(), before)) << Describe(LiveCounts());
}

TEST_F(InfoTest, AttachedStateIsNeverReplaced) {
    OpenFile file(Open(SmallFlc()));
    ASSERT_TRUE(file.ok());
    HolderBox box;
    FileInfoRecord info{};
    ASSERT_EQ(Info(file.get(), &info, &box.holder), RESULT_SUCCESS);
    FlicDecodeState* state = box.state();
    ASSERT_NE(state, nullptr);
    // A mark that a fresh state would not carry, since a new one starts at 0. Comparing the
    // pointer alone could miss a state that was freed and allocated again at the same address.
    state->framesApplied = 2;
    const KernelLiveCounts attached = LiveCounts();

    FileInfoRecord again{};
    // The second probe asks for page 2 and uses an empty record, which shows that the record is
    // filled on every call while the state is kept.
    EXPECT_EQ(Info(file.get(), &again, &box.holder, 2), RESULT_SUCCESS);
    EXPECT_EQ(box.state(), state);
    EXPECT_EQ(state->framesApplied, 2);
    EXPECT_TRUE(SameCounts(attached, LiveCounts())) << Describe(LiveCounts());
    EXPECT_EQ(again.pageNumber, 2) << "the record is filled again";
    EXPECT_EQ(fltFreeData(state, 0), 1);
}

TEST_F(InfoTest, FreeDataOfNothingIsHarmless) {
    EXPECT_EQ(fltFreeData(nullptr, 7), 1);
}

// Every kernel call failing in turn: its code comes back and nothing stays allocated, open or
// attached, so a later fltInfo on the holder starts afresh.
TEST_F(InfoTest, EveryKernelFailureLeavesNothingBehind) {
    const std::string path = dir_.path("sweep.flc");
    WriteFileBytes(path, SmallFlc());
    // The holder lives only inside the run, so the run notes what it saw here for the check that
    // follows it. Once set, the flag stays set for the rest of the sweep.
    bool attachedAfterFailure = false;
    FailureSweep(
        [&] {
            OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
            if (!file.ok()) return RESULT_OPEN_FAILED;
            HolderBox box;
            FileInfoRecord info{};
            const Result r = Info(file.get(), &info, &box.holder);
            if (r != RESULT_SUCCESS && box.state() != nullptr) attachedAfterFailure = true;
            // A run that succeeds owns an attached state and must free it, or the counts compared
            // in TearDown would be off.
            if (box.state() != nullptr) fltFreeData(box.state(), 0);
            return r;
        },
        [&](KernelService service, int32_t n, Result result) {
            SCOPED_TRACE(testing::Message() << "service " << service << " call " << n);
            switch (service) {
                case KERNEL_SERVICE_OPEN:
                    EXPECT_EQ(result, RESULT_OPEN_FAILED);
                    break;
                // Whichever seek fails, the code is the same, so the call number matters only for
                // the trace.
                case KERNEL_SERVICE_SEEK:
                    EXPECT_EQ(result, RESULT_SEEK_FAILED);
                    break;
                case KERNEL_SERVICE_READ:
                    EXPECT_EQ(result, RESULT_READ_FAILED);
                    break;
                case KERNEL_SERVICE_ALLOC:
                case KERNEL_SERVICE_INIT_BITMAP:
                case KERNEL_SERVICE_ALLOC_BITMAP:
                    // Memory for the state and the setting up of its canvas share one code, so the
                    // caller cannot tell which of them failed.
                    EXPECT_EQ(result, RESULT_NO_MEMORY);
                    break;
                default:
                    // A kernel service that fltInfo starts to use must be added to this switch
                    // together with the code it should give.
                    ADD_FAILURE() << "unexpected service";
                    break;
            }
            EXPECT_FALSE(attachedAfterFailure);
        });
}

TEST_F(InfoTest, CanvasFailureThenRetrySucceeds) {
    OpenFile file(Open(SmallFlc()));
    ASSERT_TRUE(file.ok());
    HolderBox box;
    FileInfoRecord info{};
    // The two failures hit the canvas and the memory in turn. After either one the holder must be
    // empty, because a half-built state left there would be kept by the next probe as if it were
    // complete.
    for (KernelService service : {KERNEL_SERVICE_INIT_BITMAP, KERNEL_SERVICE_ALLOC}) {
        SCOPED_TRACE(service);
        KernelTestResetFailures();
        KernelTestFailNthCall(service, 1);
        EXPECT_EQ(Info(file.get(), &info, &box.holder), RESULT_NO_MEMORY);
        KernelTestResetFailures();
        EXPECT_EQ(box.state(), nullptr);
    }
    // The retry uses the same handle and holder. It works wherever the failed probes left the
    // position, as the header is read from the start.
    ASSERT_EQ(Info(file.get(), &info, &box.holder), RESULT_SUCCESS);
    ASSERT_NE(box.state(), nullptr);
    EXPECT_EQ(box.state()->canvas.width, kWidth);
    EXPECT_EQ(fltFreeData(box.state(), 0), 1);
}

// Headers of files that other programs wrote.
TEST_F(InfoTest, RealFiles) {
    // The format follows the header and not the file name: one .fli file counts as FLC and one
    // .flc file as FLI. The zeros in the refused rows are not compared.
    struct Case {
        const char* name;
        int32_t format, width, height, pages;
        Result expected;
    } cases[] = {
        {"pillow_a.fli", FORMAT_FLI, 320, 200, 384, RESULT_SUCCESS},
        {"pillow_2422.flc", FORMAT_FLC, 320, 200, 27, RESULT_SUCCESS},
        {"pillow_hopper.fli", FORMAT_FLC, 128, 128, 1, RESULT_SUCCESS},
        {"animpro_ANN2.FLI", FORMAT_FLI, 320, 200, 19, RESULT_SUCCESS},
        {"maxr_saveload.flc", FORMAT_FLC, 128, 256, 30, RESULT_SUCCESS},
        {"leather_example.flc", FORMAT_FLI, 1, 2, 1, RESULT_SUCCESS},
        {"bad/pillow_oob_02r00_copy.fli", 0, 0, 0, 0, RESULT_BAD_FORMAT},
        {"bad/pillow_timeout-9139147c.fli", 0, 0, 0, 0, RESULT_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile file(
            KernelOpen(SamplePath(c.name).c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
        ASSERT_TRUE(file.ok());
        HolderBox box;
        FileInfoRecord info{};
        ASSERT_EQ(Info(file.get(), &info, &box.holder, 0), c.expected);
        if (c.expected == RESULT_SUCCESS) {
            EXPECT_EQ(info.format, c.format);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.totalPages, c.pages);
            EXPECT_EQ(info.pageNumber, c.pages);
            ASSERT_NE(box.state(), nullptr);
            EXPECT_EQ(box.state()->canvas.width, c.width);
            EXPECT_EQ(box.state()->canvas.height, c.height);
            // Freed within the loop, because each file gets a holder of its own.
            EXPECT_EQ(fltFreeData(box.state(), 0), 1);
        } else {
            EXPECT_EQ(box.state(), nullptr);
        }
    }
}

}  // namespace
}  // namespace flictest
