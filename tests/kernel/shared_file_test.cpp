// Handles on one file share its buffers: each sees what the others wrote, cut or emptied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::ReadFileBytes;
using flictest::TempDir;
using flictest::WriteFileBytes;

// Moves the handle to the offset first, so the handle's earlier position is lost. The result is
// cut to what was really read: shorter near the end of the file, empty at the end or on failure.
Bytes ReadAt(int32_t handle, int32_t at, uint32_t count) {
    Bytes out(count, 0xEE);
    EXPECT_EQ(KernelSeek(handle, at, KERNEL_SEEK_SET), at);
    const int32_t got = KernelRead(handle, out.data(), count);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

// Runs each test twice, with the parameter choosing memory files (true) or the disk (false). Put,
// Stored and Open hide the difference, so a test body states one behaviour that both kinds of
// storage must show.
class SharedFile : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Must come before the tests open anything, because the switch decides where KernelOpen
        // looks for path_. In memory mode the path serves merely as a key.
        KernelTestUseMemoryFiles(GetParam() ? 1 : 0);
        path_ = dir_.path("shared.bin");
        content_.resize(200000);
        // Steps of 7 run through all 256 byte values before repeating, so bytes read from a wrong
        // offset differ from the expected ones unless the offset is out by a multiple of 256.
        for (size_t k = 0; k < content_.size(); ++k) content_[k] = static_cast<uint8_t>(k * 7);
        Put(content_);
    }
    void TearDown() override {
        KernelTestUseMemoryFiles(0);
        KernelTestClearMemoryFiles();
    }
    void Put(const Bytes& bytes) {
        if (GetParam()) {
            ASSERT_EQ(KernelTestPutMemoryFile(path_.c_str(), bytes.data(),
                                              static_cast<uint32_t>(bytes.size())),
                      1);
        } else {
            WriteFileBytes(path_, bytes);
        }
    }
    // Reads the storage without going through a kernel handle. The tests call it after closing
    // their handles, when nothing a writer buffered is still waiting to reach the disk.
    Bytes Stored() {
        if (!GetParam()) return ReadFileBytes(path_);
        const int32_t size = KernelTestGetMemoryFile(path_.c_str(), nullptr, 0);
        Bytes bytes(static_cast<size_t>(size > 0 ? size : 0));
        KernelTestGetMemoryFile(path_.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
    int32_t Open(uint32_t flags) {
        const uint32_t permission =
            flags == KERNEL_OPEN_READ ? KERNEL_PERMISSION_READ : KERNEL_PERMISSION_WRITE;
        return KernelOpen(path_.c_str(), flags, permission);
    }

    TempDir dir_;
    std::string path_;
    Bytes content_;
};

// The reader's window already holds the bytes the writer changes, small and large writes alike.
TEST_P(SharedFile, WritesThroughOneHandleReadBackThroughAnother) {
    const int32_t reader = Open(KERNEL_OPEN_READ);
    const int32_t writer = Open(KERNEL_OPEN_READ_WRITE);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    // Not just a check of the content: this read makes the reader buffer the range that the first
    // write, at 104, then changes.
    EXPECT_EQ(ReadAt(reader, 100, 16), Bytes(content_.begin() + 100, content_.begin() + 116));
    const Bytes small(10, 0x11);
    const Bytes large(70000, 0x22);
    struct Case {
        int32_t at;
        const Bytes* bytes;
    };
    // The first write falls inside the bytes the reader has just read, the second is 70000 bytes
    // long, and the third starts 5 bytes before the end and so grows the file from 200000 to
    // 200005.
    for (const Case& c : {Case{104, &small}, Case{1000, &large}, Case{199995, &small}}) {
        ASSERT_EQ(KernelSeek(writer, c.at, KERNEL_SEEK_SET), c.at);
        ASSERT_EQ(KernelWrite(writer, c.bytes->data(), static_cast<uint32_t>(c.bytes->size())),
                  static_cast<int32_t>(c.bytes->size()));
        // Keeps content_ as the model of the file; the copy below would run past its end for the
        // write that grows the file.
        content_.resize(std::max(content_.size(), c.at + c.bytes->size()));
        std::copy(c.bytes->begin(), c.bytes->end(), content_.begin() + c.at);
        // Before the writer closes or flushes anything.
        EXPECT_EQ(ReadAt(reader, c.at - 4, static_cast<uint32_t>(c.bytes->size()) + 4),
                  Bytes(content_.begin() + c.at - 4, content_.begin() + c.at + c.bytes->size()))
            << "at " << c.at;
    }
    // The writer is still open, so the reader must learn the new length of 200005 from what the
    // two handles share.
    EXPECT_EQ(KernelSeek(reader, 0, KERNEL_SEEK_END), static_cast<int32_t>(content_.size()));
    KernelClose(writer);
    EXPECT_EQ(ReadAt(reader, 0, static_cast<uint32_t>(content_.size())), content_);
    KernelClose(reader);
    EXPECT_EQ(Stored(), content_);
}

TEST_P(SharedFile, CutsAndCreatingOpensShowInEveryHandle) {
    const int32_t reader = Open(KERNEL_OPEN_READ);
    ASSERT_GE(reader, 0);
    // Loads bytes 5000 to 5099 for the reader, so that the cut at 5050 falls in the middle of what
    // it has already read.
    ASSERT_EQ(ReadAt(reader, 5000, 100).size(), 100u);
    const int32_t writer = Open(KERNEL_OPEN_READ_WRITE);
    ASSERT_EQ(KernelSeek(writer, 5050, KERNEL_SEEK_SET), 5050);
    // A write of zero bytes ends the file at the writer's position.
    ASSERT_EQ(KernelWrite(writer, nullptr, 0), 0);
    EXPECT_EQ(KernelSeek(reader, 0, KERNEL_SEEK_END), 5050);
    // Asks for 100 bytes and must get 50: the part past the cut may not be served from what was
    // read earlier.
    EXPECT_EQ(ReadAt(reader, 5000, 100), Bytes(content_.begin() + 5000, content_.begin() + 5050));
    // A creating open empties the file, and what the writer had not yet written back is gone.
    const uint8_t pending[3] = {1, 2, 3};
    ASSERT_EQ(KernelWrite(writer, pending, 3), 3);
    const int32_t creator = Open(KERNEL_OPEN_CREATE);
    ASSERT_GE(creator, 0);
    EXPECT_EQ(KernelSeek(reader, 0, KERNEL_SEEK_END), 0);
    EXPECT_EQ(ReadAt(reader, 0, 10), Bytes{});
    // The writer closes after the file was emptied and must not write its three pending bytes
    // back, which the final check of an empty file would show.
    KernelClose(writer);
    KernelClose(creator);
    KernelClose(reader);
    EXPECT_EQ(Stored(), Bytes{});
    EXPECT_EQ(KernelTestLiveCounts().files, 0);
}

// Handles keep their own positions; a read-only one stays read-only beside a writer.
TEST_P(SharedFile, PositionsAndRightsStayWithTheHandle) {
    const int32_t reader = Open(KERNEL_OPEN_READ);
    const int32_t writer = Open(KERNEL_OPEN_READ_WRITE);
    ASSERT_EQ(KernelSeek(reader, 10, KERNEL_SEEK_SET), 10);
    ASSERT_EQ(KernelSeek(writer, 20, KERNEL_SEEK_SET), 20);
    uint8_t byte = 9;
    EXPECT_EQ(KernelWrite(reader, &byte, 1), -1);
    // The zero-byte form would cut the file, so a read-only handle must be refused it as well.
    EXPECT_EQ(KernelWrite(reader, nullptr, 0), -1);
    EXPECT_EQ(KernelWrite(writer, &byte, 1), 1);
    EXPECT_EQ(KernelSeek(reader, 0, KERNEL_SEEK_CURRENT), 10);
    // One byte written at 20 moves the writer to 21, while the reader stays at 10 and reads the
    // untouched byte there.
    EXPECT_EQ(KernelSeek(writer, 0, KERNEL_SEEK_CURRENT), 21);
    EXPECT_EQ(KernelRead(reader, &byte, 1), 1);
    EXPECT_EQ(byte, content_[10]);
    KernelClose(reader);
    KernelClose(writer);
    // The accepted write is the one difference expected; a refused write or cut that took effect
    // at offset 10 would show in the comparison.
    content_[20] = 9;
    EXPECT_EQ(Stored(), content_);
}

INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, SharedFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Becomes the ending of each test's name, so a failure tells which
                             // storage it happened on.
                             return info.param ? "Memory" : "Disk";
                         });

}  // namespace
