// The five image chunk decoders. Each is called with the file right behind the chunk header and
// patches the target bitmap row by row through the kernel's row services.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

Result DecodeDeltaFlc(const FlicHeader& header, BitmapRecord* target, int32_t file);
Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, int32_t file);
Result DecodeBlack(const FlicHeader& header, BitmapRecord* target);
Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file);
Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file);
