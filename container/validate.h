// Header check shared by fltInfo and fltLoad, and the mapping onto the host's file record.
#pragma once

#include "container/layouts.h"
#include "host/limits.h"
#include "host/result.h"

constexpr int32_t VALIDATE_AND_FILL = 1;  // fltInfo: check, then fill the request's record
constexpr int32_t VALIDATE_ONLY = 2;      // fltLoad

Result ValidateHeader(const FlicHeader& header, InfoRequest* request, int32_t mode);
void FillFileInfo(const FlicHeader& header, InfoRequest* request);

// Bits per pixel of the picture: a depth of 0, which some writers leave in the header, means the
// 8 bits that every FLIC picture has.
inline uint16_t PictureDepth(const FlicHeader& header) {
    return header.depth == 0 ? 8 : header.depth;
}
