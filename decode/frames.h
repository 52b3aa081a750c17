// Replaying frame records onto a decoding state, and the palette chunks.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

Result DecodeFrames(const FlicHeader& header, int32_t file, FlicDecodeState* state, uint16_t count,
                    uint16_t start);
Result DecodeColor256(int32_t file, uint8_t* table, uint16_t packets);
Result DecodeColor64(int32_t file, uint8_t* table, uint16_t packets);
Result BuildPalette(const uint8_t* table, uint32_t* handle, int32_t count);
