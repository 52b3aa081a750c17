// COLOR_256 and COLOR_64 packets, and the kernel palette handle made from a colour table.
#pragma once

#include <cstdint>

#include "decode/payload_read.h"
#include "host/result.h"

Result DecodeColor256(Payload& payload, uint8_t* table, uint16_t packets);
Result DecodeColor64(Payload& payload, uint8_t* table, uint16_t packets);
Result BuildPalette(const uint8_t* table, uint32_t* handle, int32_t count);
