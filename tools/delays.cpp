/*
 * Turns the speed options into one delay in milliseconds and patches a delay into the header of an
 * existing file. ParseDelayOptions settles on a value, asking DelayRefusal about one given in
 * milliseconds. WriteFileDelay checks no range itself and converts only the unit, so its caller
 * must pass an accepted delay. No state is kept between calls.
 */
#include "tools/delays.h"

#include <cstddef>
#include <cstdio>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/layouts.h"
#include "host/owners.h"
#include "tools/report.h"

const char* const kDelayOptionsText =
    "  --speed MS    delay between frames in milliseconds, 1 to 2000 (default 70)\n"
    "  --fps N       frames a second instead, 1 to 1000 (the delay is 1000/N ms, rounded)\n";

namespace {

constexpr int64_t kHighestFps = 1000;

}  // namespace

std::string DelayRefusal(int64_t milliseconds) {
    if (milliseconds < kShortestDelayMs) {
        return "a delay of 0 leaves the speed to the player (ffmpeg plays 200 frames a second)";
    }
    if (milliseconds > kLongestDelayMs) {
        return "players refuse delays over " + std::to_string(kLongestDelayMs) +
               " ms (ffmpeg: \"Invalid data found when processing input\")";
    }
    return "";
}

// On failure `milliseconds` is left untouched, but `given` is already set; `status` is written
// only on failure.
bool ParseDelayOptions(const char* command, const Arguments& parsed, uint32_t* milliseconds,
                       bool* given, int* status) {
    const std::string* speed = parsed.Value("speed");
    const std::string* fps = parsed.Value("fps");
    *given = speed != nullptr || fps != nullptr;
    if (speed != nullptr && fps != nullptr) {
        *status = UsageError(command, "give --speed or --fps, not both");
        return false;
    }
    if (speed != nullptr) {
        int64_t value = 0;
        // The bound is far above the longest delay on purpose: 2500 parses as a number and is then
        // refused by DelayRefusal, which names the real reason.
        if (!ParseInteger(*speed, 0, INT32_MAX, &value)) {
            *status = UsageError(command, "--speed wants milliseconds, not '" + *speed + "'");
            return false;
        }
        const std::string why = DelayRefusal(value);
        if (!why.empty()) {
            *status = UsageError(command, "--speed " + *speed + ": " + why);
            return false;
        }
        *milliseconds = static_cast<uint32_t>(value);
    } else if (fps != nullptr) {
        int64_t value = 0;
        // Within this range the rounded division below gives 1 to 1000 ms, so DelayRefusal is not
        // needed: 15 gives (1000 + 7) / 15 = 67, and 1000 gives 1.
        if (!ParseInteger(*fps, 1, kHighestFps, &value)) {
            *status = UsageError(command, "--fps wants whole frames a second from 1 to " +
                                              std::to_string(kHighestFps) + ", not '" + *fps + "'");
            return false;
        }
        *milliseconds = static_cast<uint32_t>((1000 + value / 2) / value);
    } else {
        *milliseconds = kDefaultDelayMs;
    }
    return true;
}

bool WriteFileDelay(const std::string& path, uint32_t milliseconds, std::string* error) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
    if (!file.ok()) {
        *error = "cannot open to set the delay";
        return false;
    }
    FlicHeader header{};
    if (ReadFileHeader(file.get(), &header) != RESULT_SUCCESS) {
        *error = "cannot read the header to set the delay";
        return false;
    }
    uint32_t speed = milliseconds;
    if (header.type == FLIC_TYPE_FLI) {
        // Adding 500 rounds to the nearest tick: 70 ms gives 5400 / 1000 = 5. Delays of 1 to 7 ms
        // come out as 0 and are raised to 1.
        speed = (milliseconds * kFliTicksPerSecond + 500) / 1000;
        if (speed == 0) speed = 1;
    }
    constexpr auto kSpeedOffset = static_cast<int32_t>(offsetof(FlicHeader, speed));
    uint8_t field[sizeof(uint32_t)];
    StoreU32(field, speed);
    // Only the four bytes of the speed field are replaced. A failed seek skips the write, and a
    // short write counts as failure.
    if (KernelSeek(file.get(), kSpeedOffset, KERNEL_SEEK_SET) != kSpeedOffset ||
        KernelWrite(file.get(), field, sizeof(field)) != static_cast<int32_t>(sizeof(field))) {
        *error = "cannot write the delay";
        return false;
    }
    return true;
}

std::string DelayText(uint32_t milliseconds) {
    char text[64];
    // Zero is answered first because the rate below divides by the delay.
    if (milliseconds == 0) return "0 ms (left to the player)";
    std::snprintf(text, sizeof(text), "%u ms (%.2f frames a second)", milliseconds,
                  1000.0 / milliseconds);
    return text;
}
