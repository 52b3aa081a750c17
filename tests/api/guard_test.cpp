// Every export refuses a missing request, and each pointer field it uses, with its own code
// before it opens, reads, allocates or calls anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Runs each entry of a table of broken requests against a fresh fixture and checks the returned
// code, and that nothing was touched on the way. Building the fixture uses the kernel itself, so
// the live counts are taken and the call counters reset after it is built and before the export is
// called. These services are the ones whose counters must then stay at zero. A second test sends
// five whole requests through the same fixture and wants the sum above zero, which shows that the
// counters do see the exports' work.
constexpr KernelService kWatched[] = {KERNEL_SERVICE_OPEN,        KERNEL_SERVICE_READ,
                                      KERNEL_SERVICE_SEEK,        KERNEL_SERVICE_ALLOC,
                                      KERNEL_SERVICE_INIT_BITMAP, KERNEL_SERVICE_ALLOC_BITMAP};

// One sum is enough for both tests: zero means that none of the watched services was called.
// Writing is not among them, so a changed file is caught by HostUntouched instead.
int32_t KernelCalls() {
    int32_t calls = 0;
    for (KernelService s : kWatched) calls += KernelTestCallCount(s);
    return calls;
}

// The requests of every export, complete and pointing at one small file; a case clears one
// field before the call.
class Requests {
  public:
    // The requests point into this object's own members (path_, fileInfo_, the bitmaps, holder_),
    // so it must outlive the calls and cannot be copied.
    explicit Requests(const std::string& path)
        : path_(path), host_(SeededPicture(4, 2, 7)), file_(-1) {
        // The frame carries a palette of 768 bytes (256 entries of three) and 8 pixels, as many as
        // the host's 4 x 2 picture has.
        WriteFileBytes(
            path_, FlicFile(HeaderFields{},
                            {Frame({FullPaletteChunk(Bytes(768, 3)), CopyChunk(Bytes(8, 1))})}));
        bytes_ = ReadFileBytes(path_);
        file_ = KernelOpen(path_.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        info = InfoRequest{};
        info.fileHandle = file_;
        info.fileInfo = &fileInfo_;
        // Leaves a decode state in the holder, which a whole load request needs. A constructor
        // cannot use the ASSERT macros, so a failure is recorded and building goes on.
        EXPECT_EQ(InfoOnFile(path_, &fileInfo_, &holder_.holder), RESULT_SUCCESS);
        load = MakeLoadRequest(path_.c_str(), &loadBitmap_, &sink_, &holder_.holder, 1);
        // Points at a request that host_ hands out, so a case that clears a field changes the
        // host's own. The next case is unaffected because it gets a new fixture.
        save = host_.Request(path_);
        stamp = StampRequest{};
        stamp.fileName = path_.c_str();
        stamp.bitmap = &stampBitmap_;
        deletion = DeletePageRequest{};
        deletion.fileName = path_.c_str();
        deletion.pageNumber = 1;
    }
    ~Requests() {
        // Goes through holder_ and not through load.holder, which a case may have cleared or
        // pointed elsewhere. The state is null when InfoOnFile left none.
        if (holder_.state() != nullptr) fltFreeData(holder_.state(), 0);
        if (file_ >= 0) KernelClose(file_);
    }
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    DecodeStateHolder* holder() { return &holder_.holder; }
    // Whatever the host was asked or given: rows, preparations, a changed file.
    bool HostUntouched() const {
        // The file is compared with the bytes read back just after it was written, so a rewrite
        // that kept its length would show too.
        return sink_.rows.empty() && host_.prepareCalls == 0 && host_.cleanupCalls == 0 &&
               host_.rowIndices.empty() && ReadFileBytes(path_) == bytes_;
    }

    InfoRequest info;
    LoadRequest load;
    SaveRequest* save;
    StampRequest stamp;
    DeletePageRequest deletion;

  private:
    std::string path_;
    SaveHost host_;
    int32_t file_;
    Bytes bytes_;
    FileInfoRecord fileInfo_{};
    HolderBox holder_;
    BitmapRecord loadBitmap_{};
    BitmapRecord stampBitmap_{};
    RowSink sink_;
};

struct GuardCase {
    const char* what;
    std::function<int32_t(Requests&)> call;
    int32_t code;
};

// The code depends on the export as well as on the field: a missing file name is
// RESULT_NO_FILE_NAME from fltLoad but RESULT_OPEN_FAILED from fltSave, fltGetStamp and
// fltDeletePage. The last entry is no refusal: freeing a null state succeeds.
const GuardCase kCases[] = {
    {"fltInfo(NULL)", [](Requests&) { return fltInfo(nullptr); }, RESULT_READ_FAILED},
    {"fltInfo fileInfo",
     [](Requests& q) {
         q.info.fileInfo = nullptr;
         return fltInfo(&q.info);
     },
     RESULT_BAD_FORMAT},
    {"fltLoad(NULL)", [](Requests&) { return fltLoad(nullptr); }, RESULT_NO_FILE_NAME},
    {"fltLoad fileName",
     [](Requests& q) {
         q.load.fileName = nullptr;
         return fltLoad(&q.load);
     },
     RESULT_NO_FILE_NAME},
    {"fltLoad bitmap",
     [](Requests& q) {
         q.load.bitmap = nullptr;
         return fltLoad(&q.load);
     },
     RESULT_BAD_FORMAT},
    {"fltLoad rowCallback",
     [](Requests& q) {
         q.load.rowCallback = nullptr;
         return fltLoad(&q.load);
     },
     RESULT_BAD_FORMAT},
    {"fltLoad holder",
     [](Requests& q) {
         q.load.holder = nullptr;
         return fltLoad(&q.load);
     },
     RESULT_BAD_FORMAT},
    {"fltLoad holder without a state",
     [](Requests& q) {
         // A holder that is there but has no state, unlike the null holder of the case before. It
         // lives on the lambda's stack, which is long enough for the one call.
         DecodeStateHolder empty{};
         q.load.holder = &empty;
         return fltLoad(&q.load);
     },
     RESULT_BAD_FORMAT},
    {"fltSave(NULL)", [](Requests&) { return fltSave(nullptr); }, RESULT_OPEN_FAILED},
    {"fltSave fileName",
     [](Requests& q) {
         q.save->fileName = nullptr;
         return fltSave(q.save);
     },
     RESULT_OPEN_FAILED},
    {"fltSave bitmap",
     [](Requests& q) {
         q.save->bitmap = nullptr;
         return fltSave(q.save);
     },
     RESULT_BAD_FORMAT},
    {"fltSave prepareCallback",
     [](Requests& q) {
         q.save->prepareCallback = nullptr;
         return fltSave(q.save);
     },
     RESULT_BAD_FORMAT},
    {"fltSave cleanupCallback",
     [](Requests& q) {
         q.save->cleanupCallback = nullptr;
         return fltSave(q.save);
     },
     RESULT_BAD_FORMAT},
    {"fltSave rowCallback",
     [](Requests& q) {
         q.save->rowCallback = nullptr;
         return fltSave(q.save);
     },
     RESULT_BAD_FORMAT},
    {"fltGetStamp(NULL)", [](Requests&) { return fltGetStamp(nullptr); }, RESULT_OPEN_FAILED},
    {"fltGetStamp fileName",
     [](Requests& q) {
         q.stamp.fileName = nullptr;
         return fltGetStamp(&q.stamp);
     },
     RESULT_OPEN_FAILED},
    {"fltGetStamp bitmap",
     [](Requests& q) {
         q.stamp.bitmap = nullptr;
         return fltGetStamp(&q.stamp);
     },
     RESULT_BAD_FORMAT},
    {"fltDeletePage(NULL)", [](Requests&) { return fltDeletePage(nullptr); }, RESULT_OPEN_FAILED},
    {"fltDeletePage fileName",
     [](Requests& q) {
         q.deletion.fileName = nullptr;
         return fltDeletePage(&q.deletion);
     },
     RESULT_OPEN_FAILED},
    {"fltFreeData(NULL)", [](Requests&) { return fltFreeData(nullptr, 0); }, RESULT_SUCCESS},
};

TEST(ExportGuards, EachMissingPointerIsRefusedBeforeAnythingHappens) {
    TempDir dir;
    for (const GuardCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Writes the same path again in each round. The previous fixture was destroyed at the end
        // of its round, so its handle is closed by then.
        Requests requests(dir.path("anim.flc"));
        const KernelLiveCounts before = LiveCounts();
        // Has to follow the fixture, whose KernelOpen would otherwise count against the export.
        KernelTestResetFailures();
        EXPECT_EQ(c.call(requests), c.code);
        EXPECT_EQ(KernelCalls(), 0);
        EXPECT_TRUE(SameCounts(LiveCounts(), before)) << Describe(LiveCounts());
        EXPECT_TRUE(requests.HostUntouched());
    }
}

// The same requests, whole, get past the guards: each export goes on to the kernel, so the
// refusals above are the missing field's and not the fixture's.
TEST(ExportGuards, CompleteRequestsReachTheKernel) {
    TempDir dir;
    const std::function<int32_t(Requests&)> calls[] = {
        [](Requests& q) { return fltInfo(&q.info); },
        [](Requests& q) { return fltLoad(&q.load); },
        [](Requests& q) { return fltSave(q.save); },
        [](Requests& q) { return fltGetStamp(&q.stamp); },
        [](Requests& q) { return fltDeletePage(&q.deletion); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        Requests requests(dir.path("anim.flc"));
        KernelTestResetFailures();
        // The result is dropped on purpose: what counts here is that the kernel was reached, not
        // how the export ended.
        calls[i](requests);
        EXPECT_GT(KernelCalls(), 0);
    }
}

}  // namespace
}  // namespace flictest
