// The format core's result codes as the C API's, and the checks every entry point shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flic/flic.h"
#include "host/result.h"

flic_result FromCore(Result r);

// Bytes a buffer of `rows` rows of `rowBytes` bytes, `stride` apart, must hold; false when the
// stride is shorter than a row or the size cannot be told in a size_t.
bool BufferFits(size_t rowBytes, size_t rows, size_t stride, size_t size);
