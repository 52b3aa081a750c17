// Page delays in whole milliseconds for players whose timers count in them: each page ends at
// the file's own running time to the nearest millisecond, so rounding never adds up over a loop.
#include "capi/reader.h"

namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;
constexpr uint64_t kFlcTicksPerSecond = 1000;
constexpr uint64_t kFliTicksPerSecond = 70;

// Milliseconds from the start of page 0 to the start of page `page`, halves up.
uint64_t PageStartMs(const FlicHeader& header, uint64_t page) {
    const uint64_t ticks = header.type == FLIC_TYPE_FLC ? kFlcTicksPerSecond : kFliTicksPerSecond;
    return (page * header.speed * kMillisecondsPerSecond + ticks / 2) / ticks;
}

}  // namespace

extern "C" {

FLIC_API flic_result flic_page_delay_ms(const flic_reader* reader, uint32_t page,
                                        uint32_t* delay_ms) {
    if (reader == nullptr || delay_ms == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (page >= reader->header.frames) return FLIC_ERROR_INVALID_ARGUMENT;
    const uint64_t ms =
        PageStartMs(reader->header, uint64_t{page} + 1) - PageStartMs(reader->header, page);
    if (ms > UINT32_MAX) return FLIC_ERROR_BAD_FORMAT;
    *delay_ms = static_cast<uint32_t>(ms);
    return FLIC_OK;
}

}  // extern "C"
