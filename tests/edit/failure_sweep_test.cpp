// Every kernel call and every host row of a save or deletion failing in turn: the failure's code
// comes back, cleanupCallback runs exactly when the host had prepared a page, nothing stays
// allocated or open, and the file is byte for byte what it was before, or, when the edit could
// go on (a smaller buffer for a refused large one), byte for byte the complete edit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 5;
constexpr uint16_t kH = 3;

// Codes a failing service may give; a failing open while there is no file yet is just a look for
// one, and a refused block of memory for a tail move leaves the move to a smaller one.
bool Allowed(KernelService service, int32_t result) {
    switch (service) {
        case KERNEL_SERVICE_OPEN:
            return result == RESULT_OPEN_FAILED || result == RESULT_SUCCESS;
        case KERNEL_SERVICE_READ:
            return result == RESULT_READ_FAILED;
        case KERNEL_SERVICE_WRITE:
            return result == RESULT_WRITE_FAILED;
        case KERNEL_SERVICE_SEEK:
            return result == RESULT_SEEK_FAILED;
        case KERNEL_SERVICE_ALLOC:
            return result == RESULT_NO_MEMORY || result == RESULT_SUCCESS;
        case KERNEL_SERVICE_INIT_BITMAP:
        case KERNEL_SERVICE_ALLOC_BITMAP:
        case KERNEL_SERVICE_RESIZE_BITMAP:
        // The stamp writer's copy of its source and its reduction to the six-level cube.
        case KERNEL_SERVICE_COPY_BITMAP:
        case KERNEL_SERVICE_COLOR_REDUCE:
            return result == RESULT_NO_MEMORY;
        // A short row transfer is a failed read or write, never the count of bytes moved.
        case KERNEL_SERVICE_GET_ROW:
            return result == RESULT_READ_FAILED;
        case KERNEL_SERVICE_PUT_ROW:
            return result == RESULT_WRITE_FAILED;
        case KERNEL_SERVICE_CREATE_PALETTE:
            return result == RESULT_BAD_FORMAT;
        default:
            return result != RESULT_SUCCESS;
    }
}

// Where the file must stand after an edit that returned `result`.
void ExpectWholeOutcome(const std::string& path, const Bytes& before, const Bytes& complete,
                        int32_t result) {
    const Bytes now = ReadFileBytes(path);
    if (result == RESULT_SUCCESS) {
        EXPECT_TRUE(now == complete) << "the edit reported success but the file is not complete";
    } else {
        EXPECT_TRUE(now == before) << "a failed edit changed the file (" << now.size() << " bytes, "
                                   << before.size() << " before)";
    }
}

struct SaveScenario {
    const char* name;
    size_t pages;  // of the fixture; 0: no file
    bool emptied;  // the fixture's only page deleted: a header without pages
    bool oldStamp;
    int32_t pageNumber;
    uint32_t saveFlags;
    uint32_t flags;
    bool stampSource;
    bool identicalPage;  // the saved page repeats the last page (an empty delta)
};

const SaveScenario kSaveScenarios[] = {
    {"new file", 0, false, false, 1, 0, 0, true, false},
    {"rewrite as one page", 3, false, false, 1, 0, 0, false, false},
    {"rewrite with a stamp", 1, false, true, 0, 0, 0, true, false},
    {"replace page 1 with stamp", 3, false, true, 1, SAVE_FLAGS_REPLACE, 0, true, false},
    {"replace inner page", 3, false, false, 2, SAVE_FLAGS_REPLACE, 0, false, false},
    {"replace last page", 3, false, false, 3, SAVE_FLAGS_REPLACE, 0, false, false},
    {"replace the only page", 1, false, true, 1, SAVE_FLAGS_REPLACE, 0, false, false},
    {"replace in an empty animation", 1, true, false, 1, SAVE_FLAGS_REPLACE, 0, true, false},
    {"insert before page 1", 2, false, true, 0, SAVE_FLAGS_INSERT, 0, true, false},
    {"insert before the only page", 1, false, false, 1, SAVE_FLAGS_INSERT, 0, false, false},
    {"replace page 1 of two", 2, false, false, 1, SAVE_FLAGS_REPLACE, 0, false, false},
    {"insert inner page", 3, false, false, 2, SAVE_FLAGS_INSERT, 0, false, false},
    {"insert before the last page", 3, false, false, 3, SAVE_FLAGS_INSERT, 0, false, false},
    {"append a copy", 2, false, false, 0, 0, SAVE_FLAG_APPEND, false, false},
    {"append a delta", 2, false, false, 5, 0, 0, false, true},
    {"append to one page", 1, false, true, 0, 0, SAVE_FLAG_APPEND, false, false},
    {"append to an empty animation", 1, true, false, 0, 0, SAVE_FLAG_APPEND, true, false},
};

Bytes SaveFixture(const std::string& build, const SaveScenario& s,
                  const std::vector<Picture>& pages) {
    if (s.pages == 0) return {};
    SaveAnimation(build, pages, s.oldStamp);
    if (s.emptied) {
        DeletePageRequest request{};
        request.fileName = build.c_str();
        request.pageNumber = 1;
        EXPECT_EQ(fltDeletePage(&request), RESULT_SUCCESS);
    }
    return ReadFileBytes(build);
}

TEST(FailureSweep, SaveInEveryMode) {
    const KeepingOff keepingOff;
    for (const SaveScenario& s : kSaveScenarios) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        const std::string path = dir.path("sweep.flc");
        const std::vector<Picture> pages = SeededPictures(kW, kH, s.pages, 10);
        const Bytes before = SaveFixture(dir.path("build.flc"), s, pages);
        const Picture picture = s.identicalPage ? pages.back() : SeededPicture(kW, kH, 99);
        SaveHost host(picture, false, s.stampSource);
        const auto op = [&] {
            std::remove(path.c_str());
            if (s.pages > 0) WriteFileBytes(path, before);
            return fltSave(host.Request(path, s.pageNumber, s.saveFlags, s.flags));
        };
        ASSERT_EQ(op(), RESULT_SUCCESS);
        const Bytes complete = ReadFileBytes(path);
        int32_t failed = 0;
        FailureSweep(op, [&](KernelService service, int32_t n, int32_t result) {
            SCOPED_TRACE(testing::Message() << "service " << service << " call " << n);
            failed += result != RESULT_SUCCESS;
            EXPECT_TRUE(Allowed(service, result)) << "gives " << result;
            EXPECT_LE(host.prepareCalls, 1);
            const int32_t cleanups = host.prepareCalls == 1 && result != RESULT_SUCCESS ? 1 : 0;
            EXPECT_EQ(host.cleanupCalls, cleanups);
            EXPECT_EQ(host.prepareMismatches, 0);
            EXPECT_EQ(host.cleanupMismatches, 0);
            // A new file that a failure stopped stays behind as far as it got: the kernel has
            // no service to remove a file.
            if (s.pages > 0 || result == RESULT_SUCCESS) {
                ExpectWholeOutcome(path, before, complete, result);
            } else {
                const Bytes left = ReadFileBytes(path);
                EXPECT_LE(left.size(), kFlicHeaderSize);
                if (left.size() == kFlicHeaderSize) {
                    EXPECT_EQ(HeaderOf(left).frames, 0);
                }
            }
        });
        EXPECT_GT(failed, 0) << "no injected failure reached the save";

        // The host's row callback failing at each row it is asked for.
        op();
        const int32_t rows = static_cast<int32_t>(host.rowIndices.size());
        ASSERT_GT(rows, 0);
        for (int32_t call = 0; call < rows; ++call) {
            host.failRowCall = call;
            const KernelLiveCounts live = LiveCounts();
            EXPECT_EQ(op(), host.rowFailure) << "row call " << call;
            EXPECT_EQ(host.cleanupCalls, 1) << "row call " << call;
            EXPECT_TRUE(SameCounts(live, LiveCounts())) << Describe(LiveCounts());
            if (s.pages > 0) ExpectWholeOutcome(path, before, complete, host.rowFailure);
        }
        host.failRowCall = -1;
    }
}

struct DeleteScenario {
    const char* name;
    size_t pages;
    int32_t page;
};

const DeleteScenario kDeleteScenarios[] = {
    {"only frame", 1, 1},    {"last page", 3, 3},         {"page 1", 3, 1},
    {"inner page", 4, 2},    {"last but one page", 4, 3}, {"past the end", 3, 8},
    {"page 1 of two", 2, 1}, {"last of two pages", 2, 2}};

TEST(FailureSweep, DeletePage) {
    const KeepingOff keepingOff;
    for (const DeleteScenario& c : kDeleteScenarios) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("delete.flc");
        SaveAnimation(path, SeededPictures(kW, kH, c.pages, 20), true);
        const Bytes before = ReadFileBytes(path);
        const auto op = [&] {
            WriteFileBytes(path, before);
            DeletePageRequest request{};
            request.fileName = path.c_str();
            request.pageNumber = c.page;
            return fltDeletePage(&request);
        };
        ASSERT_EQ(op(), RESULT_SUCCESS);
        const Bytes complete = ReadFileBytes(path);
        int32_t failed = 0;
        FailureSweep(op, [&](KernelService service, int32_t n, int32_t result) {
            SCOPED_TRACE(testing::Message() << "service " << service << " call " << n);
            failed += result != RESULT_SUCCESS;
            EXPECT_TRUE(Allowed(service, result)) << "gives " << result;
            ExpectWholeOutcome(path, before, complete, result);
        });
        EXPECT_GT(failed, 0) << "no injected failure reached the deletion";
    }
}

// A full disk: the file may grow by no more than `room` bytes. Every edit either fits and is
// complete, or fails as a failed write with the file as it was, for every room from none up to
// what the edit needs.
TEST(FailureSweep, FullDiskInEveryMode) {
    struct Edit {
        const char* name;
        std::function<int32_t(SaveHost&, const std::string&)> run;
    };
    const auto save = [](int32_t page, uint32_t saveFlags, uint32_t flags) {
        return [=](SaveHost& host, const std::string& path) {
            return fltSave(host.Request(path, page, saveFlags, flags));
        };
    };
    const auto erase = [](int32_t page) {
        return [=](SaveHost&, const std::string& path) {
            DeletePageRequest request{};
            request.fileName = path.c_str();
            request.pageNumber = page;
            return fltDeletePage(&request);
        };
    };
    const Edit edits[] = {
        {"rewrite as one page", save(1, 0, 0)},
        {"replace page 1", save(1, SAVE_FLAGS_REPLACE, 0)},
        {"replace inner page", save(2, SAVE_FLAGS_REPLACE, 0)},
        {"replace last page", save(4, SAVE_FLAGS_REPLACE, 0)},
        {"insert before page 1", save(1, SAVE_FLAGS_INSERT, 0)},
        {"insert inner page", save(3, SAVE_FLAGS_INSERT, 0)},
        {"append", save(0, 0, SAVE_FLAG_APPEND)},
        {"delete page 1", erase(1)},
        {"delete inner page", erase(2)},
        {"delete last page", erase(4)},
    };
    constexpr uint16_t kBigW = 40;
    constexpr uint16_t kBigH = 30;
    // Noise makes every frame a full picture, so rewritten frames replace as much as they take;
    // pages that change by a pixel make small deltas, so a rewritten full frame grows the file.
    std::vector<Picture> creeping = SeededPictures(kBigW, kBigH, 1, 40);
    for (uint8_t k = 1; k < 4; ++k) {
        creeping.push_back(creeping.back());
        creeping.back().pixels[k * 97] ^= 0x5A;
    }
    const struct {
        const char* name;
        std::vector<Picture> pages;
    } fixtures[] = {{"noise", SeededPictures(kBigW, kBigH, 4, 30)}, {"small changes", creeping}};
    TempDir dir;
    const std::string path = dir.path("full.flc");
    SaveHost host(SeededPicture(kBigW, kBigH, 77), false, true);
    for (const auto& fixture : fixtures) {
        SaveAnimation(path, fixture.pages, true);
        const Bytes before = ReadFileBytes(path);
        for (const Edit& e : edits) {
            SCOPED_TRACE(testing::Message() << fixture.name << ": " << e.name);
            WriteFileBytes(path, before);
            ASSERT_EQ(e.run(host, path), RESULT_SUCCESS);
            const Bytes complete = ReadFileBytes(path);
            const size_t needed = 3 * static_cast<size_t>(kBigW) * kBigH + 4000;
            for (size_t room = 0; room <= needed; room += room < 64 ? 1 : 97) {
                SCOPED_TRACE(testing::Message() << "room " << room);
                WriteFileBytes(path, before);
                KernelTestLimitFileSize(static_cast<int64_t>(before.size() + room));
                const int32_t result = e.run(host, path);
                KernelTestLimitFileSize(0);
                if (result != RESULT_SUCCESS) {
                    EXPECT_EQ(result, RESULT_WRITE_FAILED);
                }
                ExpectWholeOutcome(path, before, complete, result);
            }
        }
    }
}

}  // namespace
}  // namespace flictest
