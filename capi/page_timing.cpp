// When each page starts, for players whose timers count in whole milliseconds: the running time
// of the pages before it by the delay rule (container/frame_delay.h), rounded once, so that
// waiting start(page + 1) - start(page) after each page never drifts over a loop.
#include "capi/reader.h"
#include "container/frame_delay.h"

extern "C" {

FLIC_API flic_result flic_page_start_ms(const flic_reader* reader, uint32_t page,
                                        uint64_t* start_ms) {
    if (reader == nullptr || start_ms == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    flic_info info;
    const flic_result r = flic_get_info(reader, &info);
    if (r != FLIC_OK) return r;
    if (page > info.pages) return FLIC_ERROR_INVALID_ARGUMENT;
    FrameDelay delay;
    delay.speed = info.speed;
    delay.ticksPerSecond = info.ticks_per_second;
    *start_ms = ElapsedTime(delay, page, kMillisecondsPerSecond);
    return FLIC_OK;
}

}  // extern "C"
