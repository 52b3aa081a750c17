// Sizes the stand-in kernel refuses to go beyond, so that absurd requests fail cleanly instead of
// exhausting the machine.
#pragma once

#include <cstdint>

namespace qkernel {

// Largest memory block or bitmap storage handed out.
constexpr uint64_t kMaxBlockBytes = uint64_t{1} << 30;

}  // namespace qkernel
