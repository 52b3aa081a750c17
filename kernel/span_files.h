// Files whose bytes a caller holds in memory: read-only handles over a span that the caller owns
// and keeps unchanged while a handle on it is open. Nothing is copied and no name is involved, so
// spans need no switch and do not disturb files opened by name. Only for code linked with the
// kernel itself: the library does not offer it to the module's hosts.
#pragma once

#include <cstdint>

namespace qkernel {

// A handle reading `size` bytes from `bytes` through the ordinary file services (KernelRead,
// KernelSeek, KernelClose; writes are refused), or -1. Every span is a file of its own.
int32_t OpenSpanFile(const uint8_t* bytes, uint64_t size);

}  // namespace qkernel
