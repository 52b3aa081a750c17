// Memory files: switched on by the test hooks, never by a name; the same services as on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::TempDir;

// Fixture that turns the kernel's memory-file mode on before each test. The switch and the stored
// files belong to the kernel, not to this object, so TearDown both turns the mode off and clears
// the files; otherwise they would carry over into later tests in the same process. Get and Put
// reach the stored bytes through the hooks, without taking a kernel handle.
class MemoryFiles : public testing::Test {
  protected:
    void SetUp() override { KernelTestUseMemoryFiles(1); }
    void TearDown() override {
        KernelTestUseMemoryFiles(0);
        KernelTestClearMemoryFiles();
    }
    // Asks twice: a null buffer of size 0 yields the length, or a negative number when the name is
    // absent, and the second call fills a buffer of that length. An absent file and an empty one
    // both come back as empty Bytes, so tests that must tell them apart ask the hook for the size
    // themselves.
    static Bytes Get(const std::string& name) {
        const int32_t size = KernelTestGetMemoryFile(name.c_str(), nullptr, 0);
        if (size < 0) return {};
        Bytes bytes(static_cast<size_t>(size));
        KernelTestGetMemoryFile(name.c_str(), bytes.data(), static_cast<uint32_t>(size));
        return bytes;
    }
    // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
    // without its file.
    static void Put(const std::string& name, const Bytes& bytes) {
        ASSERT_EQ(KernelTestPutMemoryFile(name.c_str(), bytes.data(),
                                          static_cast<uint32_t>(bytes.size())),
                  1);
    }
};

// Where a name goes depends on the switch alone: the file system is neither read nor written
// while it is on, whatever the name looks like.
TEST_F(MemoryFiles, NamesNeverReachTheFileSystemWhileOn) {
    TempDir dir;
    const std::string onDisk = dir.path("disk.bin");
    flictest::WriteFileBytes(onDisk, Bytes(5, 1));
    // The file was just written to disk, so -1 here can come only from the name being looked up
    // among the memory files, where nobody has put it.
    EXPECT_EQ(KernelOpen(onDisk.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    const std::string made = dir.path("made.bin");
    const int32_t handle = KernelOpen(made.c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    const uint8_t bytes[3] = {7, 8, 9};
    ASSERT_EQ(KernelWrite(handle, bytes, 3), 3);
    KernelClose(handle);
    // Asks the system directly, because a check through the kernel would look at memory files and
    // prove nothing about the disk.
    EXPECT_NE(access(made.c_str(), F_OK), 0) << "nothing made on disk";
    EXPECT_EQ(Get(made), (Bytes{7, 8, 9}));
    EXPECT_EQ(flictest::ReadFileBytes(onDisk), Bytes(5, 1));
    // Names that a file system would refuse, or take for a directory or a parent path, are
    // ordinary keys here, the empty one included.
    for (const char* name : {"", "/", "../x", "relative name"}) {
        Put(name, Bytes{1});
        const int32_t h = KernelOpen(name, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        EXPECT_GE(h, 0) << "'" << name << "'";
        KernelClose(h);
    }
    // Switched off, the same names go to disk again; the memory files stay.
    KernelTestUseMemoryFiles(0);
    const int32_t disk = KernelOpen(onDisk.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    EXPECT_GE(disk, 0);
    KernelClose(disk);
    // This file was created while the switch was on, so the disk has no such name. The next check
    // still finds its bytes, since the hook reads memory files whichever way the switch stands.
    EXPECT_EQ(KernelOpen(made.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    EXPECT_EQ(Get(made), (Bytes{7, 8, 9}));
}

TEST_F(MemoryFiles, OpenFlagsActAsOnDisk) {
    struct Case {
        uint32_t flags, permission;
        bool exists, opens, writes, truncates;
    };
    // Existing and absent files are paired for the three known flag values. The last two rows use
    // a file that exists, so their refusal must come from the flags or the permission and not from
    // a missing name.
    const Case cases[] = {
        {KERNEL_OPEN_READ, KERNEL_PERMISSION_READ, true, true, false, false},
        {KERNEL_OPEN_READ, KERNEL_PERMISSION_READ, false, false, false, false},
        {KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE, true, true, true, false},
        {KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE, false, false, false, false},
        {KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE, true, true, true, true},
        {KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE, false, true, true, true},
        {0x8001, KERNEL_PERMISSION_WRITE, true, false, false, false},
        {KERNEL_OPEN_READ, 0x1, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.exists ? " existing" : ""));
        // Without this, the "f" left by one case would exist in the next and spoil the rows that
        // need it absent.
        KernelTestClearMemoryFiles();
        const Bytes before = {1, 2, 3, 4};
        if (c.exists) Put("f", before);
        const int32_t handle = KernelOpen("f", c.flags, c.permission);
        if (!c.opens) {
            EXPECT_EQ(handle, -1);
            // A refused open must have no side effect: an existing file keeps its 4 bytes and an
            // absent one is not created.
            EXPECT_EQ(KernelTestGetMemoryFile("f", nullptr, 0), c.exists ? 4 : -1);
            continue;
        }
        ASSERT_GE(handle, 0);
        // Seeking to the end returns the length, which shows whether the open truncated, and also
        // places the write below after whatever is left.
        EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_END), c.truncates ? 0 : 4);
        const uint8_t byte = 0x55;
        EXPECT_EQ(KernelWrite(handle, &byte, 1), c.writes ? 1 : -1);
        KernelClose(handle);
        // The one byte lands at the end: a read-write open of {1, 2, 3, 4} leaves {1, 2, 3, 4,
        // 0x55}, a creating open leaves {0x55}, and a read-only open leaves the four bytes alone.
        Bytes expected = c.truncates ? Bytes{} : before;
        if (c.writes) expected.push_back(byte);
        EXPECT_EQ(Get("f"), expected);
    }
}

// Failures armed by the hooks hit memory files the same way, and are counted the same way.
TEST_F(MemoryFiles, ArmedFailuresAndCountsAsOnDisk) {
    Put("f", Bytes(100, 3));
    // The call counts checked below hold only if they start from zero here.
    KernelTestResetFailures();
    const int32_t handle = KernelOpen("f", KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    uint8_t buffer[4] = {9, 9, 9, 9};
    KernelTestFailNthCall(KERNEL_SERVICE_READ, 2);
    EXPECT_EQ(KernelRead(handle, buffer, 4), 4);
    // The second read is the armed one. It reports 0 bytes rather than -1, and the position stays
    // at 4, where the first read left it.
    EXPECT_EQ(KernelRead(handle, buffer, 4), 0);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), 4);
    KernelTestFailNthCall(KERNEL_SERVICE_WRITE, 1);
    // A write of zero bytes cuts the file at the handle's position, here 4. The armed failure
    // makes this attempt return -1.
    EXPECT_EQ(KernelWrite(handle, nullptr, 0), -1);
    KernelTestFailNthCall(KERNEL_SERVICE_OPEN, 1);
    EXPECT_EQ(KernelOpen("f", KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    // Failed calls count too: one good read and one failed, and likewise the first open and the
    // refused one.
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_READ), 2);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_OPEN), 2);
    // An armed failure strikes once, so the same call now succeeds and cuts the 100 bytes to 4.
    ASSERT_EQ(KernelWrite(handle, nullptr, 0), 0);
    KernelClose(handle);
    EXPECT_EQ(Get("f"), Bytes(4, 3)) << "cut after the failed attempt";
    KernelTestResetFailures();
    EXPECT_EQ(KernelTestLiveCounts().files, 0);
}

TEST_F(MemoryFiles, HooksSeeOpenHandlesAndHandlesOutliveRemoval) {
    const int32_t handle = KernelOpen("f", KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    const uint8_t bytes[2] = {4, 5};
    ASSERT_EQ(KernelWrite(handle, bytes, 2), 2);
    EXPECT_EQ(Get("f"), (Bytes{4, 5})) << "buffered bytes belong to the file";
    // Replacing the bytes under an open handle: the handle reads the new ones.
    Put("f", Bytes{6, 7, 8});
    uint8_t got[3] = {};
    // The write left the position at 2, so the handle must go back to 0 to read all three new
    // bytes.
    ASSERT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_SET), 0);
    EXPECT_EQ(KernelRead(handle, got, 3), 3);
    EXPECT_EQ(Bytes(got, got + 3), (Bytes{6, 7, 8}));
    EXPECT_EQ(KernelTestRemoveMemoryFile("f"), 1);
    EXPECT_EQ(KernelTestRemoveMemoryFile("f"), 0);
    EXPECT_EQ(KernelOpen("f", KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    // The name is gone, but the open handle still reaches the bytes: from offset 1 of {6, 7, 8} it
    // reads 7 and 8.
    ASSERT_EQ(KernelSeek(handle, 1, KERNEL_SEEK_SET), 1);
    EXPECT_EQ(KernelRead(handle, got, 2), 2);
    EXPECT_EQ(got[1], 8);
    KernelClose(handle);
    // Closing the handle must not bring the removed name back.
    EXPECT_EQ(KernelTestGetMemoryFile("f", nullptr, 0), -1);
}

}  // namespace
