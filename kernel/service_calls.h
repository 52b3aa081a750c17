// Per-service call accounting shared by the kernel's services: every call is counted, and a call
// that the test hooks armed to fail is reported so the service can fail the way it does in life.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/test_hooks.h"

namespace qkernel {

struct ServiceCalls {
    std::atomic<int32_t> calls{0};       // since the last reset
    std::atomic<int32_t> sinceArmed{0};  // calls since the failure was armed
    std::atomic<int32_t> failAt{0};      // 0: nothing armed
    std::atomic<int32_t> fired{0};
};

extern ServiceCalls gServiceCalls[KERNEL_SERVICE_COUNT];

// Counts an armed call; true when it is the one that must fail.
bool ArmedCallFails(ServiceCalls& calls);

// Counts one call of `service`; true when this call must fail. Inline, as it sits on the path
// of every 1-byte read. The count is a plain increment, not a locked one: calls that race each
// other only happen in hosts that do not read the counts.
inline bool CallMustFail(KernelService service) {
    ServiceCalls& s = gServiceCalls[service];
    s.calls.store(s.calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (s.failAt.load(std::memory_order_relaxed) == 0) return false;
    return ArmedCallFails(s);
}

// The file size limit of the test hooks; 0 when none is set.
extern std::atomic<int64_t> gFileSizeLimit;

// Remembers the open flags of the latest KernelOpen call.
void NoteOpenFlags(uint32_t openFlags);

}  // namespace qkernel
