// Header check shared by fltInfo and fltLoad, and the mapping onto the host's file record.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

constexpr int32_t VALIDATE_AND_FILL = 1;  // fltInfo: check, then fill the request's record
constexpr int32_t VALIDATE_ONLY = 2;      // fltLoad

Result ValidateHeader(const FlicHeader& header, InfoRequest* request, int32_t mode);
void FillFileInfo(const FlicHeader& header, InfoRequest* request);
