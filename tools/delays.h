// Frame delays: the default for new files, --speed and --fps, the range players accept, and
// the header edit that sets a file's delay.
#pragma once

#include <cstdint>
#include <string>

#include "tools/options.h"

// About what the format's own tools used: 70 ms a frame, a little over 14 frames a second.
constexpr uint32_t kDefaultDelayMs = 70;
// Players refuse files that ask for more: ffmpeg stops with "Invalid data found when
// processing input" above 2000 ms. A delay of 0 leaves the speed to the player (ffmpeg plays
// 200 frames a second), so it is refused too.
constexpr uint32_t kShortestDelayMs = 1;
constexpr uint32_t kLongestDelayMs = 2000;
constexpr uint32_t kFliTicksPerSecond = 70;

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
