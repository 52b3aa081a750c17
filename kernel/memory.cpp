// Memory blocks of the kernel, counted so that tests can see leaks.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/kernel.h"
#include "kernel/limits.h"
#include "kernel/live_resources.h"
#include "kernel/service_calls.h"

namespace qkernel {
namespace {
std::atomic<int32_t> gLiveBlocks{0};
}  // namespace

int32_t LiveBlocks() {
    return gLiveBlocks.load(std::memory_order_relaxed);
}

}  // namespace qkernel

extern "C" {

void* KernelAlloc(uint32_t size) {
    constexpr int kFreshBlockFill = 0xA5;
    if (qkernel::CallMustFail(KERNEL_SERVICE_ALLOC)) return nullptr;
    if (size > qkernel::kMaxBlockBytes) return nullptr;
    // A zero-byte request still gets a distinct block that can be freed.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    // The host promises nothing about a new block's contents; a fixed non-zero fill makes a
    // caller that reads before writing fail the same way every time, instead of passing
    // wherever fresh memory happens to be zero.
    std::memset(block, kFreshBlockFill, size);
    qkernel::gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void KernelFree(void* block) {
    if (block == nullptr) return;
    qkernel::gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

}  // extern "C"
