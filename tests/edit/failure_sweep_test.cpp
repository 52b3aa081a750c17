// Every kernel call and every host row of a save or deletion failing in turn: the failure's code
// comes back, cleanupCallback runs exactly when the host had prepared a page, and nothing stays
// allocated or open.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 5;
constexpr uint16_t kH = 3;

// Codes a failing service may give. Reads, writes and seeks inside the tail move report
// nothing, so success is allowed for them; a failing first open makes the file a new one.
bool Allowed(KernelService service, int32_t result) {
    switch (service) {
        case KERNEL_SERVICE_OPEN:
            return result == RESULT_OPEN_FAILED || result == RESULT_SUCCESS;
        case KERNEL_SERVICE_READ:
            return result == RESULT_READ_FAILED || result == RESULT_SUCCESS;
        case KERNEL_SERVICE_WRITE:
            return result == RESULT_WRITE_FAILED || result == RESULT_SUCCESS;
        case KERNEL_SERVICE_SEEK:
            return result <= RESULT_SUCCESS;
        case KERNEL_SERVICE_ALLOC:
        case KERNEL_SERVICE_INIT_BITMAP:
        case KERNEL_SERVICE_ALLOC_BITMAP:
        case KERNEL_SERVICE_RESIZE_BITMAP:
            return result == RESULT_NO_MEMORY;
        case KERNEL_SERVICE_GET_ROW:
            return result == 0;  // the row service's own result
        case KERNEL_SERVICE_CREATE_PALETTE:
            return result == RESULT_BAD_FORMAT;
        default:
            return result != RESULT_SUCCESS;
    }
}

struct SaveScenario {
    const char* name;
    size_t pages;  // of the fixture; 0: no file
    bool oldStamp;
    int32_t pageNumber;
    uint32_t saveFlags;
    uint32_t flags;
    bool stampSource;
    bool identicalPage;  // the saved page repeats the last page (an empty delta)
};

const SaveScenario kSaveScenarios[] = {
    {"new file", 0, false, 1, 0, 0, true, false},
    {"rewrite as one page", 3, false, 1, 0, 0, false, false},
    {"replace page 1 with stamp", 3, true, 1, SAVE_FLAGS_REPLACE, 0, true, false},
    {"replace inner page", 3, false, 2, SAVE_FLAGS_REPLACE, 0, false, false},
    {"replace last page", 3, false, 3, SAVE_FLAGS_REPLACE, 0, false, false},
    {"insert before page 1", 2, true, 0, SAVE_FLAGS_INSERT, 0, true, false},
    {"insert inner page", 3, false, 3, SAVE_FLAGS_INSERT, 0, false, false},
    {"append a copy", 2, false, 0, 0, SAVE_FLAG_APPEND, false, false},
    {"append a delta", 2, false, 5, 0, 0, false, true},
};

TEST(FailureSweep, SaveInEveryMode) {
    const KeepingOff keepingOff;
    for (const SaveScenario& s : kSaveScenarios) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        const std::string path = dir.path("sweep.flc");
        const std::string build = dir.path("build.flc");
        const std::vector<Picture> pages = SeededPictures(kW, kH, s.pages, 10);
        Bytes fixture;
        if (s.pages > 0) {
            SaveAnimation(build, pages, s.oldStamp);
            fixture = ReadFileBytes(build);
        }
        const Picture picture = s.identicalPage ? pages.back() : SeededPicture(kW, kH, 99);
        SaveHost host(picture, false, s.stampSource);
        const auto op = [&] {
            std::remove(path.c_str());
            if (!fixture.empty()) WriteFileBytes(path, fixture);
            return fltSave(host.Request(path, s.pageNumber, s.saveFlags, s.flags));
        };
        ASSERT_EQ(op(), RESULT_SUCCESS);
        int32_t failed = 0;
        FailureSweep(op, [&](KernelService service, int32_t n, int32_t result) {
            failed += result != RESULT_SUCCESS;
            EXPECT_TRUE(Allowed(service, result))
                << "service " << service << " call " << n << " gives " << result;
            EXPECT_LE(host.prepareCalls, 1);
            const int32_t cleanups = host.prepareCalls == 1 && result != RESULT_SUCCESS ? 1 : 0;
            EXPECT_EQ(host.cleanupCalls, cleanups) << "service " << service << " call " << n;
            EXPECT_EQ(host.prepareMismatches, 0);
            EXPECT_EQ(host.cleanupMismatches, 0);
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
        }
        host.failRowCall = -1;
    }
}

TEST(FailureSweep, DeletePage) {
    const KeepingOff keepingOff;
    const struct {
        const char* name;
        size_t pages;
        int32_t page;
    } cases[] = {{"only frame", 1, 1},
                 {"last page", 3, 3},
                 {"page 1", 3, 1},
                 {"inner page", 4, 2},
                 {"past the end", 3, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("delete.flc");
        SaveAnimation(path, SeededPictures(kW, kH, c.pages, 20), true);
        const Bytes fixture = ReadFileBytes(path);
        const auto op = [&] {
            WriteFileBytes(path, fixture);
            DeletePageRequest request{};
            request.fileName = path.c_str();
            request.pageNumber = c.page;
            return fltDeletePage(&request);
        };
        ASSERT_EQ(op(), RESULT_SUCCESS);
        int32_t failed = 0;
        FailureSweep(op, [&](KernelService service, int32_t n, int32_t result) {
            failed += result != RESULT_SUCCESS;
            EXPECT_TRUE(Allowed(service, result))
                << "service " << service << " call " << n << " gives " << result;
        });
        EXPECT_GT(failed, 0) << "no injected failure reached the deletion";
    }
}

}  // namespace
}  // namespace flictest
