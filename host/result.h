// Result codes that every operation returns and the host receives unchanged.
#pragma once

#include <cstdint>

using Result = int32_t;

constexpr Result RESULT_SUCCESS = 1;
constexpr Result RESULT_NO_MEMORY = -1;
constexpr Result RESULT_SEEK_FAILED = -4;
constexpr Result RESULT_WRITE_FAILED = -5;
constexpr Result RESULT_READ_FAILED = -7;
constexpr Result RESULT_NO_FILE_NAME = -8;
constexpr Result RESULT_BAD_FORMAT = -9;
constexpr Result RESULT_LOAD_OPEN_FAILED = -10;
constexpr Result RESULT_OPEN_FAILED = -14;
constexpr Result RESULT_BAD_BITS_PER_PIXEL = -27;
constexpr Result RESULT_NO_STAMP = -65;
// Passes only between the delta chunk writer and its callers; never reaches the host.
constexpr Result RESULT_DELTA_TOO_LARGE = 2;

// Words for a result, for messages that people read (the command-line host uses it too).
inline const char* ResultText(Result r) {
    switch (r) {
        case RESULT_SUCCESS:
            return "success";
        case RESULT_NO_MEMORY:
            return "out of memory";
        case RESULT_SEEK_FAILED:
            return "seek failed";
        case RESULT_WRITE_FAILED:
            return "write failed (disk full or file not writable?)";
        case RESULT_READ_FAILED:
            return "read failed (file truncated?)";
        case RESULT_NO_FILE_NAME:
            return "no file name given";
        case RESULT_BAD_FORMAT:
            return "not a valid FLIC file or unsupported content";
        case RESULT_LOAD_OPEN_FAILED:
            return "cannot open file for loading";
        case RESULT_OPEN_FAILED:
            return "cannot open or create file";
        case RESULT_BAD_BITS_PER_PIXEL:
            return "image is not 8 bits per pixel";
        case RESULT_NO_STAMP:
            return "no postage stamp in the first frame";
        case RESULT_DELTA_TOO_LARGE:
            return "delta chunk too large";
        default:
            return "unknown error";
    }
}
