// Header check shared by fltInfo and fltLoad, and the mapping onto the host's file record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/layouts.h"
#include "host/limits.h"
#include "host/result.h"

constexpr int32_t VALIDATE_AND_FILL = 1;  // fltInfo: check, then fill the request's record
constexpr int32_t VALIDATE_ONLY = 2;      // fltLoad

// What ValidateHeader refuses in a header, the first of its checks that fails.
enum class HeaderProblem {
    kNone,
    kWrongMagic,     // neither an FLI nor an FLC file
    kTooManyFrames,  // more than kMaxFrames
    kOverBudget,     // more pixels than the picture budget
    kWrongDepth,     // an FLC picture of other than 8 bits
    kFliTooLarge,    // an FLI picture beyond 320 x 200
};
HeaderProblem FindHeaderProblem(const FlicHeader& header);

// Why the readers over the format core (libflic, the tool) refuse a header, in words naming the
// value and the limit: "wrong magic 0x1234 (not a FLIC file)", "5000 frames (more than 4000)",
// "picture of 32768 x 32767 (more than 268435456 pixels)", "depth of 12 bits (an FLC file has 8,
// or 15, 16 or 24 in deep colour)", "FLI picture of 640 x 480 (at most 320 x 200)"; for a file of
// `bytes` bytes shorter than the header, "shorter than the 128-byte header (N bytes)". They take
// what ValidateHeader takes and deep-colour files within their budget; empty for those. `text`
// holds at least kHeaderProblemTextSize bytes.
constexpr size_t kHeaderProblemTextSize = 96;
void DescribeHeaderProblem(const FlicHeader& header, uint64_t bytes, char* text);

Result ValidateHeader(const FlicHeader& header, InfoRequest* request, int32_t mode);
void FillFileInfo(const FlicHeader& header, InfoRequest* request);

// Bits per pixel of the picture: a depth of 0, which some writers leave in the header, means the
// 8 bits that every FLIC picture has.
inline uint16_t PictureDepth(const FlicHeader& header) {
    return header.depth == 0 ? 8 : header.depth;
}
