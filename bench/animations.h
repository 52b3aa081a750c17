// Animations made for the benchmarks: a block wandering over a still picture (a sprite moving),
// a quarter of the picture changing, noise pages as BYTE_RUN or FLI_COPY.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/test_support.h"

namespace flicbench {

enum class Kind { kSmallChange, kQuarterChange, kByteRunNoise, kCopyNoise };

struct Animation {
    uint16_t width, height, pages;
    Kind kind;
    uint16_t keyEvery;  // a full FLI_COPY picture every so many frames; 0: frame 0 only
};

// `count` bytes of noise, the same for the same seed.
flictest::Bytes Noise(size_t count, uint32_t seed);

// The whole file, its closing frame included.
flictest::Bytes MakeAnimation(const Animation& a);

}  // namespace flicbench
