// Template body of FailureSweep (included by test_support.h).
#pragma once

#include <gtest/gtest.h>

namespace flictest {

template <typename Op, typename Check>
void FailureSweep(Op op, Check check) {
    int32_t calls[KERNEL_SERVICE_COUNT];
    KernelTestResetFailures();
    const KernelLiveCounts baseline = LiveCounts();
    op();
    for (int s = 0; s < KERNEL_SERVICE_COUNT; ++s) {
        calls[s] = KernelTestCallCount(static_cast<KernelService>(s));
    }
    ASSERT_TRUE(SameCounts(baseline, LiveCounts())) << "successful run leaks: " << Describe(LiveCounts());
    for (int s = 0; s < KERNEL_SERVICE_COUNT; ++s) {
        for (int32_t n = 1; n <= calls[s]; ++n) {
            KernelTestResetFailures();
            KernelTestFailNthCall(static_cast<KernelService>(s), n);
            const int32_t result = op();
            const bool fired = KernelTestFailureFired(static_cast<KernelService>(s)) != 0;
            KernelTestResetFailures();
            EXPECT_TRUE(SameCounts(baseline, LiveCounts()))
                << "service " << s << " call " << n << " leaves " << Describe(LiveCounts());
            if (fired) check(static_cast<KernelService>(s), n, result);
        }
    }
    KernelTestResetFailures();
}

}  // namespace flictest
