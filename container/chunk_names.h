// The names the tools and libflic give the chunk types the format defines.
#pragma once

#include <cstdint>

// The chunk type's name ("DELTA_FLC"), or null for a type the format does not define.
const char* KnownChunkName(uint16_t type);
