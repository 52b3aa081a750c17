// XXH3's update step built for AVX2, for ContentHash to use where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this build holds the AVX2 step and the processor runs it.
bool WideContentHashAvailable();

// Adds `count` bytes to XXH3 streaming state `state` (the result is XXH3's, bit for bit, as
// with the plain update).
void AddToContentHashWide(void* state, const uint8_t* bytes, size_t count);
