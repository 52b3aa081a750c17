// The five image chunk decoders. Each works on the chunk's payload in memory and patches the
// target bitmap row by row through the kernel's row services. A decoder that needs bytes past
// its payload stops with RESULT_READ_FAILED; what lies outside the picture is read and dropped,
// and counted in `damage` when one is given. `row`, when given, is a block of at least the
// picture's width that the decoder works in instead of allocating its own.
#pragma once

#include "container/layouts.h"
#include "decode/payload_read.h"
#include "host/result.h"

Result DecodeDeltaFlc(const FlicHeader& header, BitmapRecord* target, Payload& payload,
                      ChunkDamage* damage = nullptr, uint8_t* row = nullptr);
Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, Payload& payload,
                      ChunkDamage* damage = nullptr, uint8_t* row = nullptr);
Result DecodeBlack(const FlicHeader& header, BitmapRecord* target, uint8_t* row = nullptr);
Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, Payload& payload,
                     ChunkDamage* damage = nullptr, uint8_t* row = nullptr);
Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, Payload& payload);
