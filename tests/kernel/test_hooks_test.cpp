// The kernel's test hooks: armed failures look like failures in life, counts tell the truth.
#include "kernel/test_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "host/result.h"
#include "tests/support/kernel_bitmaps.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::TempDir;
using flictest::TestBitmap;

// Drives the kernel's fault injection and bookkeeping hooks through real kernel calls. The fixture
// opens a file of 1000 bytes and makes a 4 by 4 bitmap, and Services() pairs each hooked service
// with a small call on them, so one loop can arm, call and count without knowing the service.
// Arming, firing and call counts are state shared by the whole process, so the fixture resets them
// before and after each of its tests. The tests without the fixture check palette lifetime and
// oversized allocations, and compare with a baseline read at their start.
class KernelHooks : public testing::Test {
  protected:
    void SetUp() override {
        // This comes before the open below, which is itself a hooked service and would fail if an
        // armed failure were left over.
        KernelTestResetFailures();
        path_ = dir_.path("hooks.bin");
        flictest::WriteFileBytes(path_, Bytes(1000, 0x5A));
        handle_ = KernelOpen(path_.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
        ASSERT_GE(handle_, 0);
        ASSERT_TRUE(bitmap_.Make(4, 4, Bytes(16, 1)));
        entries_ = flictest::PaletteEntriesOf({{1, 2, 3}});
    }
    void TearDown() override {
        KernelClose(handle_);
        KernelTestResetFailures();
    }

    // The two service loops rely on a call that can be repeated, returns something other than
    // failed on success, and enters its own service exactly once and no other counted one.
    struct Service {
        KernelService service;
        std::function<int64_t()> call;
        int64_t failed;  // what the call returns when it fails
    };

    // The calls capture this, so they must not outlive the fixture. They share one file and one
    // bitmap and run in list order: the bitmap is initialised and allocated again before its rows
    // are used.
    std::vector<Service> Services() {
        return {
            {KERNEL_SERVICE_OPEN,
             [this] {
                 // The handle is closed at once so that repeated calls leave no files open, and
                 // any negative result becomes -1 to match the failed value.
                 const int32_t h = KernelOpen(path_.c_str(), KERNEL_OPEN_READ, 0x100);
                 KernelClose(h);
                 return int64_t{h < 0 ? -1 : 1};
             },
             -1},
            {KERNEL_SERVICE_READ,
             [this] {
                 // Each successful read or write moves the position by one byte, so these few
                 // calls stay far from the end of the 1000 bytes and 0 can only mean failure.
                 uint8_t b;
                 return int64_t{KernelRead(handle_, &b, 1)};
             },
             0},
            {KERNEL_SERVICE_WRITE,
             [this] {
                 const uint8_t b = 7;
                 return int64_t{KernelWrite(handle_, &b, 1)};
             },
             0},
            {KERNEL_SERVICE_SEEK, [this] { return int64_t{KernelSeek(handle_, 3, 0)}; }, -1},
            {KERNEL_SERVICE_ALLOC,
             [] {
                 // On the armed call the block is null, and KernelFree accepts that.
                 void* block = KernelAlloc(16);
                 KernelFree(block);
                 return int64_t{block != nullptr};
             },
             0},
            {KERNEL_SERVICE_INIT_BITMAP,
             [this] { return int64_t{KernelInitBitmap(bitmap_.get(), 4, 4, 8)}; },
             RESULT_NO_MEMORY},
            {KERNEL_SERVICE_ALLOC_BITMAP,
             [this] { return int64_t{KernelAllocBitmap(bitmap_.get(), 1)}; }, RESULT_NO_MEMORY},
            {KERNEL_SERVICE_GET_ROW,
             [this] {
                 uint8_t row[4];
                 return int64_t{KernelGetRow(bitmap_.get(), row, 1, 4)};
             },
             0},
            {KERNEL_SERVICE_PUT_ROW,
             [this] {
                 const uint8_t row[4] = {2, 2, 2, 2};
                 return int64_t{KernelPutRow(bitmap_.get(), row, 1, 4)};
             },
             0},
            {KERNEL_SERVICE_CREATE_PALETTE,
             [this] { return int64_t{KernelCreatePalette(entries_.data(), 256)}; }, 0},
            {KERNEL_SERVICE_RESIZE_BITMAP,
             [this] {
                 // Switching between the sizes makes each call a real change. Four successes go 4,
                 // 2, 4, 2, 4, and the failed call in between keeps the size, so later services
                 // get a 4 by 4 bitmap again.
                 const int32_t size = bitmap_->width == 4 ? 2 : 4;
                 return int64_t{KernelResizeBitmap(bitmap_.get(), size, size, 2)};
             },
             RESULT_NO_MEMORY},
            {KERNEL_SERVICE_FINISH_STAMP,
             [this] { return int64_t{KernelFinishStamp(bitmap_.get())}; }, RESULT_NO_MEMORY},
            {KERNEL_SERVICE_COPY_BITMAP,
             [this] {
                 TestBitmap copy;
                 return int64_t{KernelCopyBitmap(copy.get(), bitmap_.get())};
             },
             RESULT_NO_MEMORY},
            {KERNEL_SERVICE_COLOR_REDUCE,
             [this] {
                 return int64_t{KernelColorReduce(bitmap_.get(), bitmap_.get(), 8,
                                                  KERNEL_REDUCE_NEAREST, entries_.data(), 0, 1, 0,
                                                  0)};
             },
             RESULT_NO_MEMORY},
        };
    }

    TempDir dir_;
    std::string path_;
    // -1 means no open file; a test that closes the handle itself puts this value back.
    int32_t handle_ = -1;
    TestBitmap bitmap_;
    Bytes entries_;
};

TEST_F(KernelHooks, EveryServiceFailsOnTheArmedCallOnly) {
    const std::vector<Service> services = Services();
    // A service added to the enum without an entry in Services() stops the test here.
    ASSERT_EQ(services.size(), static_cast<size_t>(KERNEL_SERVICE_COUNT));
    for (const Service& s : services) {
        SCOPED_TRACE("service " + std::to_string(s.service));
        KernelTestResetFailures();
        ASSERT_NE(s.call(), s.failed) << "succeeds when nothing is armed";
        // The hook counts from the moment of arming, not from the reset: one call was already made
        // above, so arming with 3 fails the fourth call overall.
        KernelTestFailNthCall(s.service, 3);
        EXPECT_EQ(KernelTestFailureFired(s.service), 0);
        EXPECT_NE(s.call(), s.failed);
        EXPECT_NE(s.call(), s.failed);
        EXPECT_EQ(KernelTestFailureFired(s.service), 0);
        EXPECT_EQ(s.call(), s.failed);
        EXPECT_EQ(KernelTestFailureFired(s.service), 1);
        EXPECT_NE(s.call(), s.failed) << "a failure fires once";
        // The count takes in every call since the reset, failed or not: one before arming, two
        // that pass, the failed one and one after it make 5.
        EXPECT_EQ(KernelTestCallCount(s.service), 5);
        for (const Service& other : services) {
            if (other.service == s.service) continue;
            EXPECT_EQ(KernelTestCallCount(other.service), 0);
        }
    }
}

TEST_F(KernelHooks, ResetDisarmsAndRestartsTheCounts) {
    for (const Service& s : Services()) {
        KernelTestFailNthCall(s.service, 1);
        KernelTestResetFailures();
        EXPECT_NE(s.call(), s.failed) << "service " << s.service;
        // The reset also withdrew the armed failure, so the call that would have been hit has
        // passed and nothing is reported as fired.
        EXPECT_EQ(KernelTestFailureFired(s.service), 0);
        EXPECT_EQ(KernelTestCallCount(s.service), 1);
        // Arming with 0 disarms too.
        KernelTestFailNthCall(s.service, 1);
        KernelTestFailNthCall(s.service, 0);
        EXPECT_NE(s.call(), s.failed) << "service " << s.service;
    }
    KernelTestResetFailures();
    for (int s = 0; s < KERNEL_SERVICE_COUNT; ++s) {
        EXPECT_EQ(KernelTestCallCount(static_cast<KernelService>(s)), 0);
    }
    // Numbers just outside the enum, one below the first and one past the last, are answered with
    // 0.
    EXPECT_EQ(KernelTestCallCount(static_cast<KernelService>(-1)), 0);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_COUNT), 0);
}

// A failed read or write transfers nothing and leaves the position where it was.
TEST_F(KernelHooks, FailedTransfersMoveNothing) {
    ASSERT_EQ(KernelSeek(handle_, 10, KERNEL_SEEK_SET), 10);
    uint8_t buffer[4] = {1, 2, 3, 4};
    KernelTestFailNthCall(KERNEL_SERVICE_READ, 1);
    EXPECT_EQ(KernelRead(handle_, buffer, 4), 0);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
    KernelTestFailNthCall(KERNEL_SERVICE_WRITE, 1);
    EXPECT_EQ(KernelWrite(handle_, buffer, 4), 0);
    // Seeking by 0 from the current place reports the position; 10 shows that neither failed
    // transfer moved it.
    EXPECT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_CURRENT), 10);
    // A refused truncation never reads as the 0 bytes asked.
    KernelTestFailNthCall(KERNEL_SERVICE_WRITE, 1);
    EXPECT_EQ(KernelWrite(handle_, nullptr, 0), -1);
    KernelClose(handle_);
    // Keeps TearDown from closing the same handle number a second time.
    handle_ = -1;
    // A truncation carried out at position 10 would have left 10 bytes, and the failed write would
    // have put 1, 2, 3, 4 there.
    EXPECT_EQ(flictest::ReadFileBytes(path_), Bytes(1000, 0x5A));
}

TEST_F(KernelHooks, FailedBitmapServicesKeepThePicture) {
    KernelTestFailNthCall(KERNEL_SERVICE_ALLOC_BITMAP, 1);
    EXPECT_EQ(KernelAllocBitmap(bitmap_.get(), 1), RESULT_NO_MEMORY);
    KernelTestFailNthCall(KERNEL_SERVICE_RESIZE_BITMAP, 1);
    EXPECT_EQ(KernelResizeBitmap(bitmap_.get(), 2, 2, KERNEL_RESIZE_QUALITY), RESULT_NO_MEMORY);
    KernelTestFailNthCall(KERNEL_SERVICE_INIT_BITMAP, 1);
    EXPECT_EQ(KernelInitBitmap(bitmap_.get(), 9, 9, 8), RESULT_NO_MEMORY);
    KernelTestFailNthCall(KERNEL_SERVICE_PUT_ROW, 1);
    const uint8_t row[4] = {9, 9, 9, 9};
    EXPECT_EQ(KernelPutRow(bitmap_.get(), row, 0, 4), 0);
    // The refused resize asked for 2, the refused init for 9 and the refused row for nines, so a
    // width of 4 and pixels of 1 rule out a trace of any of them.
    EXPECT_EQ(bitmap_->width, 4);
    EXPECT_EQ(bitmap_.Pixels(), Bytes(16, 1));
}

TEST_F(KernelHooks, LiveCountsFollowBlocksBitmapsAndFiles) {
    // The fixture already holds a file and a bitmap, so only differences from this point mean
    // anything.
    const KernelLiveCounts before = KernelTestLiveCounts();
    void* zero = KernelAlloc(0);
    ASSERT_NE(zero, nullptr) << "a zero-byte block is a block";
    void* block = KernelAlloc(100);
    ASSERT_NE(block, nullptr);
    TestBitmap bitmap;
    ASSERT_TRUE(bitmap.Make(0, 0)) << "an empty picture still holds storage";
    const int32_t file = KernelOpen(path_.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    ASSERT_GE(file, 0);
    KernelLiveCounts now = KernelTestLiveCounts();
    EXPECT_EQ(now.blocks, before.blocks + 2);
    EXPECT_EQ(now.bitmaps, before.bitmaps + 1);
    EXPECT_EQ(now.files, before.files + 1);
    KernelFree(zero);
    KernelFree(block);
    // Freeing null must not be counted, or the blocks would end one below the start.
    KernelFree(nullptr);
    // Freed by hand because the counts are read while the object is still in scope.
    KernelFreeBitmap(bitmap.get());
    KernelClose(file);
    now = KernelTestLiveCounts();
    EXPECT_EQ(now.blocks, before.blocks);
    EXPECT_EQ(now.bitmaps, before.bitmaps);
    EXPECT_EQ(now.files, before.files);
}

// Forgetting the waiting palettes takes only references no record holds: a palette that a
// bitmap uses stays, those made and never put on one, or let go of, go at once.
TEST(KernelPalettes, ForgettingWaitingOnesKeepsThoseInUse) {
    // Palettes left waiting by earlier tests go now; otherwise they would be in the baseline and
    // vanish at the second call, spoiling the sums.
    KernelTestForgetWaitingPalettes();
    const int32_t baseline = KernelTestPaletteCount();
    const Bytes used = flictest::PaletteEntriesOf({{1, 2, 250}});
    const Bytes unused = flictest::PaletteEntriesOf({{3, 4, 251}});
    const Bytes released = flictest::PaletteEntriesOf({{5, 6, 252}});
    TestBitmap shown;
    ASSERT_TRUE(shown.Make(2, 1, Bytes(2, 0)));
    shown->palette = KernelCreatePalette(used.data(), 256);
    shown.Pixels();  // rows read out: the bitmap now uses its palette and holds it for them
    const uint32_t idle = KernelCreatePalette(unused.data(), 256);
    {
        // The inner scope ends this bitmap's life after it has used its palette, which leaves the
        // palette with no record holding it.
        TestBitmap gone;
        ASSERT_TRUE(gone.Make(2, 1, Bytes(2, 0)));
        gone->palette = KernelCreatePalette(released.data(), 256);
        gone.Pixels();
    }
    // All three still exist here, the released one too; after the forgetting only the one held by
    // the shown bitmap is left.
    EXPECT_EQ(KernelTestPaletteCount(), baseline + 3);
    KernelTestForgetWaitingPalettes();
    EXPECT_EQ(KernelTestPaletteCount(), baseline + 1);
    Bytes out(256 * 4);
    EXPECT_EQ(KernelGetPaletteEntries(shown->palette, out.data(), 256), 256);
    // The handle of a forgotten palette no longer leads to one, so no entries are copied.
    EXPECT_EQ(KernelGetPaletteEntries(idle, out.data(), 256), 0);
}

TEST(KernelAlloc, RequestsTooLargeReturnNull) {
    const int32_t blocks = KernelTestLiveCounts().blocks;
    // The smallest of these is one byte over 1 GiB, and 0x80000000 is the first size that would
    // turn negative as a signed 32-bit number.
    for (uint32_t size : {0xFFFFFFFFu, 0x80000000u, (1u << 30) + 1}) {
        EXPECT_EQ(KernelAlloc(size), nullptr) << size;
    }
    EXPECT_EQ(KernelTestLiveCounts().blocks, blocks);
}

}  // namespace
