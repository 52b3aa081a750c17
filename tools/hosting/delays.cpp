#include "tools/hosting/delays.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <numeric>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/layouts.h"
#include "container/owners.h"
#include "tools/base/file_reasons.h"
#include "tools/base/report.h"
#include "tools/files/output_paths.h"
#include "tools/images/gif_read.h"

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
    FrameDelay delay;
    if (!DelayOfHeader(header, &delay)) {
        *error = "cannot read the header to set the delay";
        return false;
    }
    const uint32_t speed = SpeedOfMilliseconds(milliseconds, delay.ticksPerSecond);
    constexpr auto kSpeedOffset = static_cast<int32_t>(offsetof(FlicHeader, speed));
    uint8_t field[sizeof(uint32_t)];
    StoreU32(field, speed);
    if (KernelSeek(file.get(), kSpeedOffset, KERNEL_SEEK_SET) != kSpeedOffset ||
        KernelWrite(file.get(), field, sizeof(field)) != static_cast<int32_t>(sizeof(field))) {
        *error = "cannot write the delay";
        return false;
    }
    return true;
}

std::string DelayText(uint32_t milliseconds) {
    char text[64];
    if (milliseconds == 0) return "0 ms (left to the player)";
    std::snprintf(text, sizeof(text), "%u ms (%.2f frames a second)", milliseconds,
                  1000.0 / milliseconds);
    return text;
}

FrameDelay ReadFileDelay(const std::string& path, uint32_t reportedMs) {
    FlicHeader header{};
    FrameDelay delay;
    if (!ReadFlicHeader(path, &header) || !DelayOfHeader(header, &delay)) {
        return FrameDelay{reportedMs, kMillisecondsPerSecond};
    }
    return delay;
}

namespace {

// Pages a frame for the step `speed`: each frame starts on the page nearest its time (halves
// up), and has at least one page. The total is the number of pages.
int64_t RepeatsForStep(const std::vector<uint32_t>& delays, uint32_t speed,
                       std::vector<uint32_t>* repeats) {
    repeats->clear();
    uint64_t time = 0;
    int64_t pages = 0;
    for (const uint32_t d : delays) {
        time += d;
        const int64_t end =
            std::max<int64_t>(pages + 1, static_cast<int64_t>((time + speed / 2) / speed));
        repeats->push_back(static_cast<uint32_t>(end - pages));
        pages = end;
    }
    return pages;
}

}  // namespace

bool PlanGifTiming(const std::vector<uint16_t>& hundredths, int64_t pageLimit, TimingPlan* plan) {
    constexpr uint16_t kBrowserShortest = 2;
    constexpr uint16_t kBrowserSubstitute = 10;
    std::vector<uint32_t> delays;
    std::map<uint32_t, int64_t> counts;
    uint32_t step = 0;
    for (const uint16_t h : hundredths) {
        const uint32_t ms = 10u * (h < kBrowserShortest ? kBrowserSubstitute : h);
        delays.push_back(ms);
        ++counts[ms];
        step = std::gcd(step, ms);
    }
    if (counts.size() < 2 || static_cast<int64_t>(delays.size()) > pageLimit) return false;
    uint32_t common = 0;
    int64_t commonCount = 0;
    for (const auto& [ms, count] : counts) {
        if (count > commonCount) {
            common = ms;
            commonCount = count;
        }
    }
    const uint32_t highest = std::min(common, kLongestDelayMs);
    for (uint32_t speed = step; speed <= highest; ++speed) {
        const int64_t pages = RepeatsForStep(delays, speed, &plan->repeats);
        if (pages > pageLimit) continue;
        plan->speedMs = speed;
        plan->pages = pages;
        plan->exact = speed == step;
        return true;
    }
    return false;
}

const char* const kTimingOptionText =
    "  --timing first  one page a GIF frame at the most common delay, instead of repeating\n"
    "                frames so that each keeps its own delay\n";

bool ParseTimingOption(const char* command, const Arguments& parsed, bool delayGiven,
                       int64_t pageLimit, TimingPlan* plan, int* status) {
    *plan = TimingPlan{};
    if (const std::string* timing = parsed.Value("timing")) {
        if (*timing == "first") return true;
        if (*timing != "frames") {
            *status = UsageError(
                command, "--timing wants 'frames' (the default) or 'first', not '" + *timing + "'");
            return false;
        }
    }
    if (delayGiven || parsed.positional.size() < 2) return true;
    std::vector<uint16_t> all;
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        // Only frames that all come with their delays can keep them.
        if (!IsGifFile(parsed.positional[i])) return true;
        std::vector<uint16_t> delays;
        std::string error;
        if (!ReadGifDelays(parsed.positional[i], &delays, &error)) return true;
        all.insert(all.end(), delays.begin(), delays.end());
    }
    const bool fli = FormatForPath(parsed.positional[0]) == AnimationFormat::kFli;
    if (FoldGifDelays(all, fli, pageLimit, plan)) return true;
    if (!PlanGifTiming(all, pageLimit, plan)) *plan = TimingPlan{};
    return true;
}

uint32_t TimingPlan::RepeatsOf(int64_t frame) const {
    if (frame < 0 || frame >= static_cast<int64_t>(repeats.size())) return 1;
    return repeats[static_cast<size_t>(frame)];
}

bool FoldGifDelays(const std::vector<uint16_t>& hundredths, bool fli, int64_t pageLimit,
                   TimingPlan* plan) {
    std::vector<uint64_t> ends;  // the running time after each frame, in hundredths
    uint64_t end = 0;
    uint64_t shortest = UINT64_MAX;
    uint64_t step = 0;  // the exact step in milliseconds, which PlanGifTiming takes
    for (const uint16_t h : hundredths) {
        end += h;
        ends.push_back(end);
        shortest = std::min<uint64_t>(shortest, h);
        step = std::gcd(step, uint64_t{h});
    }
    // flic gif writes no frame shorter than 2 hundredths, which browsers keep.
    constexpr uint64_t kShortestWritten = 2;
    if (ends.size() < 2 || shortest < kShortestWritten || end == shortest * ends.size()) {
        return false;  // one delay for every frame
    }
    step *= 10;
    const uint64_t unitsPerSecond = fli ? kFliTicksPerSecond : 1000;
    // The pages each frame needs at a page of `speed` units, when flic gif writes the very same
    // hundredths for them: each frame ends on the page nearest its time.
    std::vector<uint32_t> repeats;
    auto fits = [&](uint32_t speed) {
        const FrameDelay page{speed, fli ? kFliTicksPerSecond : kFlcTicksPerSecond};
        repeats.clear();
        uint64_t pages = 0;
        uint64_t single = 0;  // frames of one page
        for (const uint64_t at : ends) {
            // The first page whose running time, rounded down, reaches the frame's end.
            const uint64_t k = (at * 10 * unitsPerSecond + 1000 * speed - 1) / (1000 * speed);
            if (k <= pages || k > static_cast<uint64_t>(pageLimit) ||
                ElapsedTime(page, k, kGifTicksPerSecond) != at) {
                return false;
            }
            repeats.push_back(static_cast<uint32_t>(k - pages));
            single += k - pages == 1 ? 1 : 0;
            pages = k;
        }
        // Pages that repeat the one before are fewer than the others in a FLIC file: frames of
        // delays that really differ fit a short page only as many pages each.
        return 2 * single >= ends.size();
    };
    // The longest page that fits; with both its ends within half a hundredth of their times,
    // a frame of one page is at most a hundredth shorter than the page. Only a page longer
    // than the exact step gains anything.
    const uint64_t longest = (10 * shortest + 10) * unitsPerSecond / 1000;
    for (uint64_t speed = longest; speed >= 1; --speed) {
        const uint64_t ms = (speed * 1000 + unitsPerSecond / 2) / unitsPerSecond;
        if (ms <= step) break;
        if (ms > kLongestDelayMs || !fits(static_cast<uint32_t>(speed))) continue;
        plan->speedMs = static_cast<uint32_t>(ms);
        plan->repeats = repeats;
        plan->pages = 0;
        for (const uint32_t r : repeats) plan->pages += r;
        plan->exact = true;
        plan->folded = true;
        return true;
    }
    return false;
}
