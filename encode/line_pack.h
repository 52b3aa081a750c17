// Packing one picture row into one line of a BYTE_RUN or DELTA_FLC payload, in memory only.
#pragma once

#include <cstdint>

#include "host/result.h"

// `out` holds at least 2n + 1 bytes. Always RESULT_SUCCESS.
Result PackByteRunLine(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t* lineLength);
// `previous` is turned into the change map. `out` holds at least 4 x (length / 2) bytes.
// 0: unchanged (packets 0, byteCount untouched); 1: packed.
int32_t PackDeltaFlcLine(uint8_t* previous, const uint8_t* row, uint32_t length, uint8_t* out,
                         uint32_t* byteCount, uint16_t* packets);
