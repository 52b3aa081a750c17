// Buffered file services against the bytes really on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "kernel/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using flictest::ReadFileBytes;
using flictest::TempDir;
using flictest::WriteFileBytes;

// The same count and seed give the same bytes, which lets a failing step be repeated. Unsigned
// arithmetic wraps around without error, and the top byte is taken because the low bits of such a
// generator repeat quickly.
Bytes RandomBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The file as the system would hold it after the same calls made unbuffered.
struct FileModel {
    Bytes content;
    // May lie past the end of content after a seek; Read then returns nothing and Write fills the
    // gap.
    int64_t position = 0;

    // Returns what is left when fewer than count bytes remain, and moves by that number only. At
    // or past the end it returns an empty result and the position stays.
    Bytes Read(size_t count) {
        Bytes out;
        if (position < static_cast<int64_t>(content.size())) {
            const size_t available = content.size() - static_cast<size_t>(position);
            const size_t n = std::min(count, available);
            out.assign(content.begin() + position, content.begin() + position + n);
        }
        position += static_cast<int64_t>(out.size());
        return out;
    }
    // Writing past the end first fills the gap with zeros: with 10 bytes and position 30, five
    // bytes make the length 35. A kernel write of zero bytes cuts the file instead and is modelled
    // by Truncate, so bytes must not be empty here.
    void Write(const Bytes& bytes) {
        const size_t end = static_cast<size_t>(position) + bytes.size();
        if (content.size() < end) content.resize(end, 0);
        std::copy(bytes.begin(), bytes.end(), content.begin() + position);
        position += static_cast<int64_t>(bytes.size());
    }
    // Cuts or extends: with the position past the end, the file grows to it with zeros.
    void Truncate() { content.resize(static_cast<size_t>(position), 0); }
    // A target below 0 or above INT32_MAX gives -1 and keeps the position; the sum is formed in 64
    // bits so that it cannot overflow. Any origin other than the first two counts as the end, so
    // pass only the three constants.
    int64_t Seek(int64_t offset, int32_t origin) {
        const int64_t base = origin == KERNEL_SEEK_SET       ? 0
                             : origin == KERNEL_SEEK_CURRENT ? position
                                                             : static_cast<int64_t>(content.size());
        const int64_t target = base + offset;
        if (target < 0 || target > INT32_MAX) return -1;
        position = target;
        return target;
    }
};

// Random mixes of small and large reads, writes, seeks (also past the end) and truncations,
// checked call by call against the model and, at the end, against the file's bytes (on disk, or
// in memory).
void RunModel(bool inMemory) {
    const uint32_t seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Sizes around the 64 KiB buffer, and the 1- and 2-byte reads that decoders make.
    const uint32_t sizes[] = {1, 2, 3, 6, 16, 100, 777, 4096, 65535, 65536, 65537, 70000};
    for (uint32_t seed : seeds) {
        TempDir dir;
        const std::string path = dir.path("model.bin");
        FileModel model;
        model.content = RandomBytes(200000, seed);
        if (inMemory) {
            ASSERT_EQ(KernelTestPutMemoryFile(path.c_str(), model.content.data(),
                                              static_cast<uint32_t>(model.content.size())),
                      1);
        } else {
            WriteFileBytes(path, model.content);
        }
        const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, 0x80);
        ASSERT_GE(handle, 0);
        // The raw output of mt19937 is fixed by the standard, so a seed and step named in a
        // failure lead to the same operation with every library.
        std::mt19937 random(seed * 7919);
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            const uint32_t size = sizes[random() % std::size(sizes)];
            switch (random() % 8) {
                case 0:
                case 1:
                case 2: {
                    const Bytes expected = model.Read(size);
                    // The filler reveals bytes that the call counts as read without storing them.
                    // Only the delivered part is compared, as the read may end at the end of the
                    // file.
                    Bytes got(size, 0xEE);
                    ASSERT_EQ(KernelRead(handle, got.data(), size),
                              static_cast<int32_t>(expected.size()));
                    got.resize(expected.size());
                    ASSERT_EQ(got, expected);
                    break;
                }
                case 3:
                case 4: {
                    const Bytes bytes = RandomBytes(size, static_cast<uint32_t>(random()));
                    model.Write(bytes);
                    ASSERT_EQ(KernelWrite(handle, bytes.data(), size), static_cast<int32_t>(size));
                    break;
                }
                case 5: {
                    // Targets a little before the start up to well past the end of the file,
                    // which stays below 400 KB.
                    const int32_t origin = static_cast<int32_t>(random() % 3);
                    // Targets run from -1000 to 398999, and the negative ones check that both
                    // sides refuse the seek and stay where they were. The offset is worked back
                    // from the target: at length 200000, a target of 150000 from the end becomes
                    // -50000.
                    const int64_t target = static_cast<int64_t>(random() % 400000) - 1000;
                    const int64_t base = origin == KERNEL_SEEK_SET ? 0
                                         : origin == KERNEL_SEEK_CURRENT
                                             ? model.position
                                             : static_cast<int64_t>(model.content.size());
                    const int32_t offset = static_cast<int32_t>(target - base);
                    ASSERT_EQ(KernelSeek(handle, offset, origin), model.Seek(offset, origin));
                    break;
                }
                case 6: {
                    // The length must include writes still held in the buffer, which the model has
                    // in content at once.
                    ASSERT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_END),
                              static_cast<int64_t>(model.content.size()));
                    model.Seek(0, KERNEL_SEEK_END);
                    ASSERT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), model.position);
                    break;
                }
                default:
                    // Truncation happens in about one step of 32, one in eight times one in four;
                    // otherwise the step only compares positions.
                    if (random() % 4 == 0) {
                        model.Truncate();
                        ASSERT_EQ(KernelWrite(handle, nullptr, 0), 0);
                    } else {
                        ASSERT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), model.position);
                    }
                    break;
            }
        }
        // Closing comes before the comparison because buffered writes need to have reached the
        // file by then.
        KernelClose(handle);
        Bytes stored;
        if (inMemory) {
            // The first call, without a buffer, yields the length, and the second fetches the
            // bytes into storage of that size.
            stored.resize(static_cast<size_t>(KernelTestGetMemoryFile(path.c_str(), nullptr, 0)));
            KernelTestGetMemoryFile(path.c_str(), stored.data(),
                                    static_cast<uint32_t>(stored.size()));
        } else {
            stored = ReadFileBytes(path);
        }
        ASSERT_EQ(stored, model.content) << "seed " << seed;
    }
}

TEST(BufferedFile, RandomOperationsMatchTheSystemsFile) {
    RunModel(false);
}

TEST(BufferedFile, RandomOperationsMatchTheModelInMemory) {
    // The switch and the stored files outlast the test, so both are reset afterwards. A failed
    // ASSERT inside RunModel returns only from RunModel, so the reset still runs.
    KernelTestUseMemoryFiles(1);
    RunModel(true);
    KernelTestUseMemoryFiles(0);
    KernelTestClearMemoryFiles();
}

TEST(BufferedFile, LengthCountsBufferedWritesPastTheEnd) {
    TempDir dir;
    const std::string path = dir.path("grow.bin");
    WriteFileBytes(path, Bytes(10, 7));
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, 0x80);
    ASSERT_GE(handle, 0);
    // A gap of 20 bytes behind the old end, then 5 bytes: still in the buffer.
    ASSERT_EQ(KernelSeek(handle, 20, KERNEL_SEEK_END), 30);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(KernelWrite(handle, five, 5), 5);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), 35);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_END), 35);
    // The gap reads back as zeros before and after the bytes reach the disk.
    uint8_t gap[20];
    // Bytes 10 to 29 are the gap: behind the 10 old bytes and before the five new ones at 30.
    ASSERT_EQ(KernelSeek(handle, 10, KERNEL_SEEK_SET), 10);
    ASSERT_EQ(KernelRead(handle, gap, 20), 20);
    EXPECT_EQ(Bytes(gap, gap + 20), Bytes(20, 0));
    KernelClose(handle);
    // Filled in place: GCC 12 at -O3 takes a grown vector's insert for an overflow.
    Bytes expected(35, 0);
    std::fill_n(expected.begin(), 10, 7);
    std::copy(five, five + 5, expected.begin() + 30);
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST(BufferedFile, ZeroByteWriteCutsAtThePositionAfterFlushing) {
    TempDir dir;
    const std::string path = dir.path("cut.bin");
    WriteFileBytes(path, Bytes(100, 9));
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, 0x80);
    ASSERT_GE(handle, 0);
    // The 40 ones replace the first 40 of 100 nines, then the cut at 30 leaves 30 ones. If the
    // buffered bytes were written out after the cut, the file would be 40 long again.
    const Bytes ones(40, 1);
    ASSERT_EQ(KernelWrite(handle, ones.data(), 40), 40);
    ASSERT_EQ(KernelSeek(handle, 30, KERNEL_SEEK_SET), 30);
    ASSERT_EQ(KernelWrite(handle, nullptr, 0), 0);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_END), 30);
    uint8_t byte = 0;
    EXPECT_EQ(KernelRead(handle, &byte, 1), 0) << "nothing is left past the cut";
    KernelClose(handle);
    EXPECT_EQ(ReadFileBytes(path), Bytes(30, 1));
}

TEST(BufferedFile, SeeksOutsideTheInt32RangeFailAndKeepThePosition) {
    TempDir dir;
    const std::string path = dir.path("seek.bin");
    WriteFileBytes(path, Bytes(50, 3));
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, 0x100);
    ASSERT_GE(handle, 0);
    struct Case {
        int32_t offset, origin, result;
    };
    // The cases build on each other, since a refused seek leaves the position of the last good
    // one. In a file of 50 bytes, -50 from the end is 0 and -51 is refused; in the last cases, -13
    // from 12 is refused and -2 from 12 gives 10.
    const Case cases[] = {
        {-1, KERNEL_SEEK_SET, -1},        {-51, KERNEL_SEEK_END, -1},
        {-50, KERNEL_SEEK_END, 0},        {INT32_MAX, KERNEL_SEEK_SET, INT32_MAX},
        {1, KERNEL_SEEK_CURRENT, -1},                   // from INT32_MAX
        {INT32_MAX, KERNEL_SEEK_END, -1}, {12, 7, -1},  // no such origin
        {12, KERNEL_SEEK_SET, 12},        {-13, KERNEL_SEEK_CURRENT, -1},
        {-2, KERNEL_SEEK_CURRENT, 10},
    };
    int32_t position = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(KernelSeek(handle, c.offset, c.origin), c.result)
            << c.offset << " from " << c.origin;
        if (c.result >= 0) position = c.result;
        EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), position);
    }
    KernelClose(handle);
}

TEST(BufferedFile, ReadsPastTheEndDeliverWhatIsThere) {
    TempDir dir;
    const std::string path = dir.path("short.bin");
    // 70000 bytes exceed the 64 KiB buffer of 65536. From 69990 a read of 100 delivers the last
    // 10, and reads at or past the end return 0 and not -1.
    const Bytes content = RandomBytes(70000, 11);
    WriteFileBytes(path, content);
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, 0x100);
    ASSERT_GE(handle, 0);
    Bytes got(100);
    ASSERT_EQ(KernelSeek(handle, 69990, KERNEL_SEEK_SET), 69990);
    EXPECT_EQ(KernelRead(handle, got.data(), 100), 10);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(content.end() - 10, content.end()));
    EXPECT_EQ(KernelRead(handle, got.data(), 100), 0);
    ASSERT_EQ(KernelSeek(handle, 200000, KERNEL_SEEK_SET), 200000);
    EXPECT_EQ(KernelRead(handle, got.data(), 2), 0);
    KernelClose(handle);
}

// What each pair of open flags and permission does to an existing or a missing file.
TEST(KernelOpen, FlagsMapToTheSystemsModes) {
    struct Case {
        uint32_t flags, permission;
        bool exists, opens, writes, truncates;
    };
    const Case cases[] = {
        {KERNEL_OPEN_READ, KERNEL_PERMISSION_READ, true, true, false, false},
        {KERNEL_OPEN_READ, KERNEL_PERMISSION_READ, false, false, false, false},
        {KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE, true, true, true, false},
        {KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE, false, false, false, false},
        {KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE, true, true, true, true},
        {KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE, false, true, true, true},
        // Anything else is refused, whatever the file.
        {0x8001, KERNEL_PERMISSION_WRITE, true, false, false, false},
        {0x0002, KERNEL_PERMISSION_WRITE, true, false, false, false},
        {0x8300, KERNEL_PERMISSION_WRITE, true, false, false, false},
        {0x8102, KERNEL_PERMISSION_WRITE, true, false, false, false},
        {KERNEL_OPEN_READ, 0x1, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.permission
                                        << (c.exists ? " existing" : " missing"));
        TempDir dir;
        const std::string path = dir.path("f.bin");
        const Bytes before = {1, 2, 3, 4};
        if (c.exists) WriteFileBytes(path, before);
        const int32_t handle = KernelOpen(path.c_str(), c.flags, c.permission);
        // The flags are recorded for refused opens too, so this check stands before the branch.
        EXPECT_EQ(KernelTestLastOpenFlags(), c.flags);
        if (!c.opens) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.exists) << "no file is made";
            continue;
        }
        ASSERT_GE(handle, 0);
        // Finding the length also moves to the end, so the byte lands behind the old content: an
        // existing file opened for reading and writing ends as 1, 2, 3, 4, 0x55, and a created one
        // holds 0x55 alone.
        EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_END), c.truncates ? 0 : 4);
        const uint8_t byte = 0x55;
        EXPECT_EQ(KernelWrite(handle, &byte, 1), c.writes ? 1 : -1);
        KernelClose(handle);
        Bytes expected = c.truncates ? Bytes{} : before;
        if (c.writes) expected.push_back(byte);  // written at the end
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

TEST(KernelOpen, RefusesNamesThatAreNoRegularFile) {
    TempDir dir;
    EXPECT_EQ(KernelOpen(nullptr, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    EXPECT_EQ(KernelOpen(dir.path("").c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    // Creating a file does not create the directory it should be in.
    EXPECT_EQ(KernelOpen(dir.path("missing/x").c_str(), KERNEL_OPEN_CREATE, 0x80), -1);
    // A device opens like a file on every system; it holds no picture.
#if defined(_WIN32)
    const char* device = "NUL";
#else
    const char* device = "/dev/null";
#endif
    EXPECT_EQ(KernelOpen(device, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), -1);
    EXPECT_EQ(KernelOpen(device, KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE), -1);
    // A refused open must not leave its file counted as live.
    EXPECT_EQ(KernelTestLiveCounts().files, 0);
}

TEST(KernelOpen, HandlesAreSmallAndReused) {
    TempDir dir;
    const std::string path = dir.path("h.bin");
    WriteFileBytes(path, Bytes(4, 0));
    int32_t handles[3];
    for (int32_t& h : handles) {
        h = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        ASSERT_GE(h, 0);
        EXPECT_LT(h, 16);
    }
    EXPECT_EQ(KernelTestLiveCounts().files, 3);
    KernelClose(handles[1]);
    const int32_t again = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    // The number freed by closing the middle file is given out again.
    EXPECT_EQ(again, handles[1]);
    KernelClose(again);
    KernelClose(handles[0]);
    KernelClose(handles[2]);
    EXPECT_EQ(KernelTestLiveCounts().files, 0);
    // A closed or unknown handle transfers nothing.
    uint8_t byte = 0;
    // A number closed earlier, a negative one and one far beyond the limit of 16 checked above;
    // closing them again must do no harm either.
    for (int32_t h : {handles[0], -1, 1 << 20}) {
        EXPECT_EQ(KernelRead(h, &byte, 1), -1);
        EXPECT_EQ(KernelWrite(h, &byte, 1), -1);
        EXPECT_EQ(KernelSeek(h, 0, KERNEL_SEEK_SET), -1);
        KernelClose(h);
    }
}

// A file without write permission, opened for writing, as a user whom permissions stop.
TEST(KernelOpen, ReadOnlyFileOpenedForWritingFails) {
    TempDir dir;
    const std::string path = dir.path("ro.bin");
    WriteFileBytes(path, Bytes(8, 1));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The temporary directory must be reachable by the unprivileged user.
    const std::string dirName = path.substr(0, path.rfind('/'));
    ASSERT_EQ(chmod(dirName.c_str(), 0755), 0);
    // Closes the file again when it opens, so that only the answer remains.
    const auto opensForWriting = [&]() {
        const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, 0x80);
        if (handle >= 0) KernelClose(handle);
        return handle >= 0;
    };
#if defined(_WIN32)
    // Wine keeps the read-only attribute as the Linux permissions, which do not stop root.
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
        GTEST_SKIP() << "under Wine the permission check is the Linux one";
    }
    // The read-only attribute stops every user, administrators too.
    EXPECT_FALSE(opensForWriting());
#else
    // A normal user is already bound by the permissions, so the attempt can run in this process.
    if (geteuid() != 0) {
        EXPECT_FALSE(opensForWriting());
    } else {
        // Root ignores permissions: try as the unprivileged user in a child process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. _exit ends the child without returning into the test run or flushing
            // output buffers copied from the parent.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(opensForWriting() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: could not drop privileges";
    }
#endif
    // The same file still opens for reading, which shows that the refusal concerned writing and
    // not the path.
    const int32_t reading = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    EXPECT_GE(reading, 0);
    KernelClose(reading);
}

TEST(KernelOpen, CreatedFilesAreReadableAndWritableByTheOwner) {
    TempDir dir;
    const std::string path = dir.path("new.bin");
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    ASSERT_GE(handle, 0);
    KernelClose(handle);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner's two bits are compared, since the umask may remove those of group and
    // others.
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

}  // namespace
