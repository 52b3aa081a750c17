// How many bytes the kernel moves to and from a file for the access patterns of the module:
// scans read each byte once, whatever their direction or unit; large transfers go straight
// through; a seek inside the window costs nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::TempDir;

constexpr uint32_t kFileBytes = 1 << 20;
constexpr double kMostReadsPerByte = 1.1;

class Transfers : public testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.path("scan.bin");
        content_.resize(kFileBytes);
        for (uint32_t k = 0; k < kFileBytes; ++k) content_[k] = static_cast<uint8_t>(k ^ (k >> 9));
        flictest::WriteFileBytes(path_, content_);
        handle_ = KernelOpen(path_.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
        ASSERT_GE(handle_, 0);
        before_ = KernelTestTransferCounts();
    }
    void TearDown() override { KernelClose(handle_); }

    uint64_t Read() const { return KernelTestTransferCounts().bytesRead - before_.bytesRead; }
    uint64_t Written() const {
        return KernelTestTransferCounts().bytesWritten - before_.bytesWritten;
    }

    TempDir dir_;
    std::string path_;
    Bytes content_;
    int32_t handle_ = -1;
    KernelTransferCounts before_{};
};

TEST_F(Transfers, ForwardScansReadEachByteOnce) {
    for (uint32_t unit : {1u, 2u, 16u, 1000u}) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        before_ = KernelTestTransferCounts();
        ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_SET), 0);
        uint8_t buffer[1000];
        for (uint32_t at = 0; at + unit <= kFileBytes; at += unit) {
            ASSERT_EQ(KernelRead(handle_, buffer, unit), static_cast<int32_t>(unit));
            ASSERT_EQ(buffer[0], content_[at]);
        }
        EXPECT_LE(Read(), kMostReadsPerByte * kFileBytes);
    }
}

// The file-tail move: 1 KiB blocks from the back to the front, each written a little further on
// (or far further on) before the next is read.
TEST_F(Transfers, BackwardBlockScansReadEachByteOnce) {
    constexpr uint32_t kBlock = 1024;
    for (int32_t shift : {0, 300, 200000}) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        before_ = KernelTestTransferCounts();
        uint8_t block[kBlock];
        for (int32_t at = kFileBytes - kBlock; at >= 0; at -= kBlock) {
            ASSERT_EQ(KernelSeek(handle_, at, KERNEL_SEEK_SET), at);
            ASSERT_EQ(KernelRead(handle_, block, kBlock), static_cast<int32_t>(kBlock));
            ASSERT_EQ(block[7], content_[at + 7]);
            if (shift == 0) continue;
            ASSERT_EQ(KernelSeek(handle_, at + shift, KERNEL_SEEK_SET), at + shift);
            ASSERT_EQ(KernelWrite(handle_, block, kBlock), static_cast<int32_t>(kBlock));
        }
        EXPECT_LE(Read(), kMostReadsPerByte * kFileBytes);
        if (shift == 0) continue;
        // Restore the content for the next pass.
        ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_SET), 0);
        ASSERT_EQ(KernelWrite(handle_, content_.data(), kFileBytes),
                  static_cast<int32_t>(kFileBytes));
    }
}

TEST_F(Transfers, LargeTransfersGoStraightThrough) {
    Bytes all(kFileBytes);
    ASSERT_EQ(KernelRead(handle_, all.data(), kFileBytes), static_cast<int32_t>(kFileBytes));
    EXPECT_EQ(all, content_);
    EXPECT_EQ(Read(), kFileBytes);
    ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_SET), 0);
    ASSERT_EQ(KernelWrite(handle_, all.data(), kFileBytes), static_cast<int32_t>(kFileBytes));
    EXPECT_EQ(Written(), kFileBytes);
    EXPECT_EQ(Read(), kFileBytes) << "a write reads nothing";
}

// A 16-byte header far from the last read costs its 16 bytes, not a whole window; going back
// inside what was read costs nothing.
TEST_F(Transfers, ScatteredReadsFillLittleAndSeeksInsideTheWindowKeepIt) {
    constexpr uint32_t kStride = 100000;
    constexpr uint32_t kPage = 4096;
    uint32_t reads = 0;
    uint32_t last = 0;
    uint8_t header[16];
    for (uint32_t at = 0; at + 16 <= kFileBytes; at += kStride) {
        last = at;
        ASSERT_EQ(KernelSeek(handle_, static_cast<int32_t>(at), KERNEL_SEEK_SET),
                  static_cast<int32_t>(at));
        ASSERT_EQ(KernelRead(handle_, header, 16), 16);
        ASSERT_EQ(header[3], content_[at + 3]);
        ++reads;
    }
    EXPECT_LE(Read(), kMostReadsPerByte * reads * 16);
    const uint64_t scattered = Read();
    // The next read that follows on fills a page.
    ASSERT_EQ(KernelRead(handle_, header, 16), 16);
    EXPECT_LE(Read(), scattered + kPage);
    const uint64_t followed = Read();
    for (uint32_t at : {1000u, 16u, 2000u, 4000u, 200u}) {
        const int32_t offset = static_cast<int32_t>(last + at);
        ASSERT_EQ(KernelSeek(handle_, offset, KERNEL_SEEK_SET), offset);
        ASSERT_EQ(KernelRead(handle_, header, 16), 16);
        ASSERT_EQ(header[0], content_[offset]);
    }
    EXPECT_EQ(Read(), followed);
}

// A load reads the file's 128-byte header between reads of records far from it: the header
// comes from the file once and stays apart from the window, which keeps what follows the last
// record read; a write into the header is seen by the next read of it.
TEST_F(Transfers, TheHeaderStaysApartFromTheWindow) {
    uint8_t header[128];
    uint8_t record[16];
    for (uint32_t at : {300000u, 300016u, 300032u, 700000u, 700016u}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_SET), 0);
        ASSERT_EQ(KernelRead(handle_, header, 128), 128);
        ASSERT_EQ(header[100], content_[100]);
        ASSERT_EQ(KernelSeek(handle_, static_cast<int32_t>(at), KERNEL_SEEK_SET),
                  static_cast<int32_t>(at));
        ASSERT_EQ(KernelRead(handle_, record, 16), 16);
        ASSERT_EQ(record[5], content_[at + 5]);
    }
    // The header once; the first record of each place with its own read, the ones after it
    // from the read-ahead behind it: five reads of the file, where each header read would
    // otherwise break the read-ahead and cost one more read (ten).
    EXPECT_EQ(KernelTestTransferCounts().reads - before_.reads, 5u);
    const uint8_t patch[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    ASSERT_EQ(KernelSeek(handle_, 60, KERNEL_SEEK_SET), 60);
    ASSERT_EQ(KernelWrite(handle_, patch, 4), 4);
    ASSERT_EQ(KernelSeek(handle_, 0, KERNEL_SEEK_SET), 0);
    ASSERT_EQ(KernelRead(handle_, header, 128), 128);
    EXPECT_EQ(header[61], 0xA2);
    EXPECT_EQ(header[64], content_[64]);
}

}  // namespace
