// A file that was just closed is handed back to the next open of the same name while the system
// shows it unchanged, and never once it may have changed: rewritten in place with the same size,
// its times put back, replaced under its name, grown, or changed too soon after its last change
// for its times to tell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

using flictest::Bytes;
using flictest::TempDir;
using flictest::WriteFileBytes;

Bytes Pattern(uint8_t seed, size_t size) {
    Bytes bytes(size);
    for (size_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(seed + k * 13);
    return bytes;
}

// Every byte of the file through one kernel handle, opened and closed here.
Bytes ReadThroughKernel(const std::string& path) {
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    EXPECT_GE(handle, 0);
    if (handle < 0) return {};
    const int32_t length = KernelSeek(handle, 0, KERNEL_SEEK_END);
    Bytes out(static_cast<size_t>(length > 0 ? length : 0));
    KernelSeek(handle, 0, KERNEL_SEEK_SET);
    // The first bytes apart, as a reader of a header does.
    const uint32_t head = out.size() < 128 ? static_cast<uint32_t>(out.size()) : 128u;
    EXPECT_EQ(KernelRead(handle, out.data(), head), static_cast<int32_t>(head));
    const uint32_t rest = static_cast<uint32_t>(out.size()) - head;
    EXPECT_EQ(KernelRead(handle, out.data() + head, rest), static_cast<int32_t>(rest));
    KernelClose(handle);
    return out;
}

// Writes over the file's bytes without cutting it: the same file, the same size.
void RewriteInPlace(const std::string& path, const Bytes& bytes) {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(out.good());
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// Makes the file's last change lie far enough back for its times to show the next one: on
// Windows, where only the last-write time is asked, by setting it back; elsewhere the change
// time cannot be set, and the test waits.
void LetSettle(const std::string& path) {
#if defined(_WIN32)
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::seconds(10));
#else
    (void)path;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
#endif
}

class KeptFiles : public testing::Test {
  protected:
    void SetUp() override {
        KernelTestUseMemoryFiles(0);
        KernelTestCloseKeptFiles();
        path_ = dir_.path("kept.bin");
    }
    void TearDown() override { KernelTestCloseKeptFiles(); }

    TempDir dir_;
    std::string path_;
};

TEST_F(KeptFiles, ASettledFileOpensOnceForManyOpensAndCloses) {
    const Bytes original = Pattern(1, 100000);
    WriteFileBytes(path_, original);
    LetSettle(path_);
    const uint64_t before = KernelTestSystemOpenCount();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ReadThroughKernel(path_), original);
#if defined(_WIN32)
    // Nothing is kept open on Windows, where an open file cannot be removed or renamed.
    EXPECT_EQ(KernelTestSystemOpenCount() - before, 5u);
#else
    EXPECT_EQ(KernelTestSystemOpenCount() - before, 1u);
#endif
    const KernelLiveCounts live = KernelTestLiveCounts();
    EXPECT_EQ(live.files, 0);
}

TEST_F(KeptFiles, AFileOpenElsewhereServesAnOpenOfItsNameWithoutAnotherOpen) {
    const Bytes original = Pattern(2, 5000);
    WriteFileBytes(path_, original);
    LetSettle(path_);
    const int32_t held = KernelOpen(path_.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    ASSERT_GE(held, 0);
    const uint64_t before = KernelTestSystemOpenCount();
    EXPECT_EQ(ReadThroughKernel(path_), original);
    EXPECT_EQ(ReadThroughKernel(path_), original);
    EXPECT_EQ(KernelTestSystemOpenCount() - before, 0u);
    KernelClose(held);
}

TEST_F(KeptFiles, EveryChangeOfTheFileIsSeenByTheNextOpen) {
    const Bytes original = Pattern(3, 70000);
    const Bytes changed = Pattern(4, 70000);
    const struct {
        const char* name;
        void (*change)(const std::string& path, const Bytes& bytes);
    } cases[] = {
        {"rewritten in place, same size",
         [](const std::string& p, const Bytes& b) { RewriteInPlace(p, b); }},
        {"emptied and written again to the same size",
         [](const std::string& p, const Bytes& b) { WriteFileBytes(p, b); }},
        {"replaced by another file under its name",
         [](const std::string& p, const Bytes& b) {
             const std::string other = p + ".new";
             WriteFileBytes(other, b);
             std::filesystem::rename(other, p);
         }},
        {"grown",
         [](const std::string& p, const Bytes& b) {
             Bytes longer = b;
             longer.push_back(7);
             WriteFileBytes(p, longer);
         }},
#if !defined(_WIN32)
        {"rewritten in place with its times put back",
         [](const std::string& p, const Bytes& b) {
             struct stat st;
             ASSERT_EQ(stat(p.c_str(), &st), 0);
             RewriteInPlace(p, b);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KernelTestCloseKeptFiles();
        WriteFileBytes(path_, original);
        LetSettle(path_);
        ASSERT_EQ(ReadThroughKernel(path_), original);
        c.change(path_, changed);
        Bytes expected = changed;
        if (std::string(c.name) == "grown") expected.push_back(7);
        EXPECT_EQ(ReadThroughKernel(path_), expected);
#if defined(_WIN32)
        // Windows refuses to rename over a file that is open.
        if (std::string(c.name) == "replaced by another file under its name") continue;
#endif
        // And while another handle holds the file open.
        LetSettle(path_);
        const int32_t held = KernelOpen(path_.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        ASSERT_GE(held, 0);
        ASSERT_EQ(ReadThroughKernel(path_), expected);
        c.change(path_, original);
        Bytes back = original;
        if (std::string(c.name) == "grown") back.push_back(7);
        EXPECT_EQ(ReadThroughKernel(path_), back);
        KernelClose(held);
    }
}

// A change within the same tick of the system's clock as the change before leaves the file's
// times as they were: a file changed that recently is never handed back.
TEST_F(KeptFiles, AFileChangedJustBeforeItWasOpenedIsOpenedAgain) {
    const Bytes original = Pattern(5, 4096);
    for (uint8_t round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        WriteFileBytes(path_, original);
        ASSERT_EQ(ReadThroughKernel(path_), original);
        const Bytes changed = Pattern(static_cast<uint8_t>(6 + round), original.size());
        RewriteInPlace(path_, changed);
        EXPECT_EQ(ReadThroughKernel(path_), changed);
    }
}

TEST_F(KeptFiles, WritesThroughTheKernelReachTheNextReaderAndCloseTheFile) {
    const Bytes original = Pattern(8, 3000);
    WriteFileBytes(path_, original);
    LetSettle(path_);
    ASSERT_EQ(ReadThroughKernel(path_), original);
    const int32_t writer =
        KernelOpen(path_.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(writer, 0);
    const Bytes patch = Pattern(9, 200);
    ASSERT_EQ(KernelSeek(writer, 10, KERNEL_SEEK_SET), 10);
    ASSERT_EQ(KernelWrite(writer, patch.data(), static_cast<uint32_t>(patch.size())), 200);
    KernelClose(writer);
    Bytes expected = original;
    std::copy(patch.begin(), patch.end(), expected.begin() + 10);
    const uint64_t before = KernelTestSystemOpenCount();
    EXPECT_EQ(ReadThroughKernel(path_), expected);
    EXPECT_EQ(flictest::ReadFileBytes(path_), expected);
    // The written file was closed with its last handle, so this open went to the system.
    EXPECT_EQ(KernelTestSystemOpenCount() - before, 1u);
}

}  // namespace
