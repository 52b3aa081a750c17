// Call counts and failure injection of the kernel's services.
#include "kernel/service_calls.h"

#include <atomic>

#include "kernel/live_resources.h"

namespace qkernel {

// Hooks from outside pass through ValidService before indexing this array; CallMustFail indexes it
// unchecked, so its callers must pass a real service.
ServiceCalls gServiceCalls[KERNEL_SERVICE_COUNT];
std::atomic<int64_t> gFileSizeLimit{0};

namespace {

std::atomic<uint32_t> gLastOpenFlags{0};

// The enum is a plain int32_t at the C boundary, so an out-of-range number can arrive;
// KERNEL_SERVICE_COUNT itself is refused too.
bool ValidService(KernelService service) {
    return service >= 0 && service < KERNEL_SERVICE_COUNT;
}

}  // namespace

// Reached from CallMustFail only while a failure is armed, so sinceArmed stands still otherwise.
bool ArmedCallFails(ServiceCalls& s) {
    const int32_t failAt = s.failAt.load(std::memory_order_relaxed);
    if (failAt == 0) return false;
    // fetch_add returns the value before the increment, hence the + 1. With failAt 3, the calls
    // compare 1, 2 and 3, and the third one fails.
    if (s.sinceArmed.fetch_add(1, std::memory_order_relaxed) + 1 != failAt) return false;
    // A failure fires once; later calls succeed again.
    s.failAt.store(0, std::memory_order_relaxed);
    s.fired.store(1, std::memory_order_relaxed);
    return true;
}

void NoteOpenFlags(uint32_t openFlags) {
    gLastOpenFlags.store(openFlags, std::memory_order_relaxed);
}

}  // namespace qkernel

using qkernel::gServiceCalls;

extern "C" {

void KernelTestFailNthCall(KernelService service, int32_t n) {
    if (!qkernel::ValidService(service)) return;
    qkernel::ServiceCalls& s = gServiceCalls[service];
    // Counting restarts at each arming, so n is relative to now and an earlier failure no longer
    // shows as fired. The total in calls is left alone.
    s.sinceArmed.store(0, std::memory_order_relaxed);
    s.fired.store(0, std::memory_order_relaxed);
    // A negative n disarms just as 0 does.
    s.failAt.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void KernelTestResetFailures() {
    // Only the per-service counters are cleared; the file size limit and the last open flags
    // outlive a reset.
    for (qkernel::ServiceCalls& s : gServiceCalls) {
        s.failAt.store(0, std::memory_order_relaxed);
        s.sinceArmed.store(0, std::memory_order_relaxed);
        s.fired.store(0, std::memory_order_relaxed);
        s.calls.store(0, std::memory_order_relaxed);
    }
}

int32_t KernelTestCallCount(KernelService service) {
    if (!qkernel::ValidService(service)) return 0;
    return gServiceCalls[service].calls.load(std::memory_order_relaxed);
}

int32_t KernelTestFailureFired(KernelService service) {
    if (!qkernel::ValidService(service)) return 0;
    return gServiceCalls[service].fired.load(std::memory_order_relaxed);
}

void KernelTestLimitFileSize(int64_t bytes) {
    qkernel::gFileSizeLimit.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

uint32_t KernelTestLastOpenFlags() {
    return qkernel::gLastOpenFlags.load(std::memory_order_relaxed);
}

KernelLiveCounts KernelTestLiveCounts() {
    KernelLiveCounts counts;
    counts.blocks = qkernel::LiveBlocks();
    counts.bitmaps = qkernel::LiveBitmaps();
    counts.files = qkernel::LiveFiles();
    return counts;
}

int32_t KernelTestPaletteCount() {
    return qkernel::PaletteCount();
}

void KernelTestForgetWaitingPalettes() {
    qkernel::ForgetUnclaimedPalettes();
}

}  // extern "C"
