// Frame delays: the default for new files, --speed and --fps, the range players accept, and
// the header edit that sets a file's delay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/frame_delay.h"
#include "tools/base/options.h"

// About what the format's own tools used: 70 ms a frame, a little over 14 frames a second.
constexpr uint32_t kDefaultDelayMs = 70;
// Players refuse files that ask for more: ffmpeg stops with "Invalid data found when
// processing input" above 2000 ms. A delay of 0 leaves the speed to the player (ffmpeg plays
// 200 frames a second), so it is refused too.
constexpr uint32_t kShortestDelayMs = 1;
constexpr uint32_t kLongestDelayMs = 2000;

// Help text for --speed and --fps.
extern const char* const kDelayOptionsText;

// Reads --speed MS or --fps N (at most one of them). `given` false when neither was; a value
// out of range is a usage error whose message gives the reason. False with `status` set.
bool ParseDelayOptions(const char* command, const Arguments& parsed, uint32_t* milliseconds,
                       bool* given, int* status);

// The reason a delay is refused, or empty when players accept it.
std::string DelayRefusal(int64_t milliseconds);

// Writes the delay into the header of the FLIC file at `path` (milliseconds in FLC files; in
// FLI files the nearest seventieth of a second, at least one). False with `error` set.
bool WriteFileDelay(const std::string& path, uint32_t milliseconds, std::string* error);

// "70 ms (14.29 frames a second)".
std::string DelayText(uint32_t milliseconds);

// A file's own delay between frames, in its own unit (container/frame_delay.h), whose running
// times (ElapsedTime) are exact however many frames, where adding up rounded delays would
// drift; `reportedMs` (what fltLoad says) when the header cannot be read.
FrameDelay ReadFileDelay(const std::string& path, uint32_t reportedMs);

// How frames of their own delays become pages of one delay: each frame is shown on
// `repeats[i]` pages, the first its picture and the others repeating it (empty frames), so
// that every player keeps the frames' timing.
struct TimingPlan {
    uint32_t speedMs = 0;
    std::vector<uint32_t> repeats;  // pages a frame, at least 1
    bool exact = false;             // every frame starts exactly on its time
    int64_t pages = 0;              // the sum of `repeats`; 0 when there is no plan
    bool folded = false;            // the delays were one rate's rounding: one page a frame

    // Pages for frame `frame` (from 0): 1 past the planned frames and without a plan.
    uint32_t RepeatsOf(int64_t frame) const;
};
// The plan for GIF frames of the given delays (hundredths as stored; 0 and 1 are played as 10,
// as browsers do): the speed is the greatest step that divides every delay, when the pages fit
// in `pageLimit`; otherwise the smallest longer step that fits, each frame then starting on
// the page nearest its time (within one step). False when no step up to the most common delay
// fits, or when every frame has the same delay (then one page a frame is the plan already).
bool PlanGifTiming(const std::vector<uint16_t>& hundredths, int64_t pageLimit, TimingPlan* plan);

// GIF frames whose delays differ only as a FLIC file's pages rounded to hundredths (flic gif
// makes frames of 17 and 18 hundredths of a file of 171 ms pages, 7 and 8 of one of 5/70 s
// pages, and longer frames of pages that repeat the one before): the plan of one page a page
// of that file, with its delay. True when some delay of the file's own unit (whole
// milliseconds, or seventieths of a second in an FLI file) longer than the exact step that
// divides every delay gives frames of a page or more each, at least half of them one page,
// within `pageLimit` pages, for which flic gif writes exactly these hundredths again (each
// frame's end is then within 5 ms of its time); the longest such delay is taken. False when
// every frame has the same delay, and for delays that really differ, which PlanGifTiming
// plans (100, 50, 50, 200 ms: nothing longer than their step of 50 ms fits).
bool FoldGifDelays(const std::vector<uint16_t>& hundredths, bool fli, int64_t pageLimit,
                   TimingPlan* plan);

// Help text for --timing.
extern const char* const kTimingOptionText;

// The plan of flic create: none (pages 0) with --timing first, --speed or --fps, when an input
// is not a GIF, or when the GIFs' frames all have one delay. False with `status` set when
// --timing has another value.
bool ParseTimingOption(const char* command, const Arguments& parsed, bool delayGiven,
                       int64_t pageLimit, TimingPlan* plan, int* status);
