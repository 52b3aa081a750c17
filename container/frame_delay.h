// The delay between frames, one rule for every interface. A header's speed counts ticks of
// 1/1000 s (FLC) or 1/70 s (FLI); the exact delay is speed / ticks seconds. Shown in a coarser
// unit (microseconds, milliseconds, a GIF's hundredths) it is rounded down to the whole unit
// reached, as the module has always reported it to its host: an FLI speed of 5 ticks
// (71.43 ms) is 71428 us, 71 ms, 7 hundredths. A running time (the delay of n frames) is
// rounded once from its exact value, so that frames of fractional delays do not drift from
// their times (44 ms frames end at 4, 8, 13, 17, 22 hundredths).
#pragma once

#include <cstdint>

#include "container/format.h"
#include "container/layouts.h"

constexpr uint32_t kMicrosecondsPerSecond = 1000000;
constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr uint32_t kGifTicksPerSecond = 100;  // a GIF frame's delay counts hundredths

struct FrameDelay {
    uint32_t speed = 0;                            // as the header holds it
    uint32_t ticksPerSecond = kFlcTicksPerSecond;  // kFlcTicksPerSecond or kFliTicksPerSecond
};

// The delay of a file of `type` (FLIC_TYPE_FLC or FLIC_TYPE_FLI) whose header holds `speed`;
// false for any other type.
inline bool DelayOfSpeed(uint16_t type, uint32_t speed, FrameDelay* delay) {
    if (type != FLIC_TYPE_FLC && type != FLIC_TYPE_FLI) return false;
    delay->speed = speed;
    delay->ticksPerSecond = type == FLIC_TYPE_FLC ? kFlcTicksPerSecond : kFliTicksPerSecond;
    return true;
}

inline bool DelayOfHeader(const FlicHeader& header, FrameDelay* delay) {
    return DelayOfSpeed(header.type, header.speed, delay);
}

// The time `frames` frames of `delay` take, in units of 1/`unitsPerSecond` s, rounded down.
// Exact in 64 bits for any speed, up to 2^16 frames and units of a microsecond; 0 for a delay
// without ticks.
inline uint64_t ElapsedTime(const FrameDelay& delay, uint64_t frames, uint32_t unitsPerSecond) {
    if (delay.ticksPerSecond == 0) return 0;
    // frames x (q + r / ticks): the whole part of one frame and what it leaves over.
    const uint64_t units = uint64_t{delay.speed} * unitsPerSecond;
    const uint64_t whole = units / delay.ticksPerSecond;
    const uint64_t rest = units % delay.ticksPerSecond;
    return frames * whole + frames * rest / delay.ticksPerSecond;
}

inline uint64_t DelayMicroseconds(const FrameDelay& delay) {
    return ElapsedTime(delay, 1, kMicrosecondsPerSecond);
}

inline uint64_t DelayMilliseconds(const FrameDelay& delay) {
    return ElapsedTime(delay, 1, kMillisecondsPerSecond);
}

// The delay as the module hands it to its host (the bitmap's `delay`): the milliseconds above,
// except that the host's contract takes an FLI speed times 1000 in 32 bits, so that speeds over
// 4294967 ticks (more than 17 hours) wrap there as they always have.
inline uint32_t HostDelayMilliseconds(const FrameDelay& delay) {
    if (delay.ticksPerSecond == kFlcTicksPerSecond) return delay.speed;
    return delay.speed * kMillisecondsPerSecond / delay.ticksPerSecond;
}

// The speed of a delay of `milliseconds` in ticks of 1/`ticksPerSecond` s, to the nearest
// (halves up), and at least one tick for a delay that is not 0, for writing a header.
inline uint32_t SpeedOfMilliseconds(uint32_t milliseconds, uint32_t ticksPerSecond) {
    if (ticksPerSecond == kMillisecondsPerSecond || milliseconds == 0) return milliseconds;
    const uint64_t ticks = (uint64_t{milliseconds} * ticksPerSecond + kMillisecondsPerSecond / 2) /
                           kMillisecondsPerSecond;
    return ticks == 0 ? 1 : static_cast<uint32_t>(ticks);
}
