// Loads one page the way a host built with callee-pops calls by default does (see the .cpp).
#pragma once

#include <cstdint>

#include "host/call_convention.h"

extern "C" int32_t FLIC_CALL CalleePopsHostLoad(const char* fileName, int32_t page, uint8_t* pixels,
                                                uint32_t capacity, int32_t* rows);
