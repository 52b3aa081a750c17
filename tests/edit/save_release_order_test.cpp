// The order in which a save gives back what it holds: a save that succeeds frees its canvas and
// then closes the file; one that fails after the canvas was set up closes the file first. The
// kernel's close and bitmap free are wrapped in this program to log their order; the calls
// themselves go on to the kernel.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/exports.h"
#include "host/kernel.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string>* gReleaseLog = nullptr;

template <typename Function>
Function NextDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void KernelClose(int32_t handle) {
    static const auto close = NextDefinition<void (*)(int32_t)>("KernelClose");
    if (gReleaseLog != nullptr) gReleaseLog->push_back("close");
    close(handle);
}

extern "C" void KernelFreeBitmap(BitmapRecord* bitmap) {
    static const auto free = NextDefinition<void (*)(BitmapRecord*)>("KernelFreeBitmap");
    if (gReleaseLog != nullptr) gReleaseLog->push_back("free");
    free(bitmap);
}

namespace flictest {
namespace {

TEST(SaveReleaseOrder, CanvasBeforeTheFileOnSuccessAfterItOnFailure) {
    const struct {
        const char* name;
        size_t existingPages;
        bool failFirstRow;
        std::vector<std::string> tail;
    } cases[] = {
        {"new file saved", 0, false, {"free", "close"}},
        {"new file, writer fails", 0, true, {"close", "free"}},
        {"page appended", 2, false, {"free", "close"}},
        {"append fails", 2, true, {"close", "free"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("order.flc");
        if (c.existingPages > 0) SaveAnimation(path, SeededPictures(5, 3, c.existingPages, 1));
        SaveHost host(SeededPicture(5, 3, 9));
        if (c.failFirstRow) host.failRowCall = 0;
        SaveRequest* request = host.Request(path, 0, 0, c.existingPages > 0 ? SAVE_FLAG_APPEND : 0);
        std::vector<std::string> log;
        gReleaseLog = &log;
        const int32_t result = fltSave(request);
        gReleaseLog = nullptr;
        EXPECT_EQ(result, c.failFirstRow ? host.rowFailure : RESULT_SUCCESS);
        ASSERT_GE(log.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), c.tail);
    }
}

}  // namespace
}  // namespace flictest
