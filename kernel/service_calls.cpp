// Call counts and failure injection of the kernel's services.
#include "kernel/service_calls.h"

#include <atomic>

#include "kernel/live_resources.h"

namespace qkernel {
namespace {

struct ServiceCalls {
    std::atomic<int32_t> calls{0};       // since the last reset
    std::atomic<int32_t> sinceArmed{0};  // calls since the failure was armed
    std::atomic<int32_t> failAt{0};      // 0: nothing armed
    std::atomic<int32_t> fired{0};
};

ServiceCalls gServices[KERNEL_SERVICE_COUNT];
std::atomic<uint32_t> gLastOpenFlags{0};

bool ValidService(KernelService service) {
    return service >= 0 && service < KERNEL_SERVICE_COUNT;
}

}  // namespace

bool CallMustFail(KernelService service) {
    ServiceCalls& s = gServices[service];
    s.calls.fetch_add(1, std::memory_order_relaxed);
    const int32_t failAt = s.failAt.load(std::memory_order_relaxed);
    if (failAt == 0) return false;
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

using qkernel::gServices;

extern "C" {

void KernelTestFailNthCall(KernelService service, int32_t n) {
    if (!qkernel::ValidService(service)) return;
    qkernel::ServiceCalls& s = gServices[service];
    s.sinceArmed.store(0, std::memory_order_relaxed);
    s.fired.store(0, std::memory_order_relaxed);
    s.failAt.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void KernelTestResetFailures() {
    for (qkernel::ServiceCalls& s : gServices) {
        s.failAt.store(0, std::memory_order_relaxed);
        s.sinceArmed.store(0, std::memory_order_relaxed);
        s.fired.store(0, std::memory_order_relaxed);
        s.calls.store(0, std::memory_order_relaxed);
    }
}

int32_t KernelTestCallCount(KernelService service) {
    if (!qkernel::ValidService(service)) return 0;
    return gServices[service].calls.load(std::memory_order_relaxed);
}

int32_t KernelTestFailureFired(KernelService service) {
    if (!qkernel::ValidService(service)) return 0;
    return gServices[service].fired.load(std::memory_order_relaxed);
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

}  // extern "C"
