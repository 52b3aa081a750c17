/*
 * Looks a chunk type up by linear search in a constant table; the names are string literals, so a
 * returned pointer stays valid for the whole run and is not freed.
 */
#include "container/chunk_names.h"

#include "container/format.h"

namespace {

struct ChunkName {
    uint16_t type;
    const char* name;
};

constexpr ChunkName kChunkNames[] = {
    {CHUNK_COLOR_256, "COLOR_256"}, {CHUNK_DELTA_FLC, "DELTA_FLC"}, {CHUNK_COLOR_64, "COLOR_64"},
    {CHUNK_DELTA_FLI, "DELTA_FLI"}, {CHUNK_BLACK, "BLACK"},         {CHUNK_BYTE_RUN, "BYTE_RUN"},
    {CHUNK_FLI_COPY, "FLI_COPY"},   {CHUNK_PSTAMP, "PSTAMP"},       {CHUNK_DTA_BRUN, "DTA_BRUN"},
    {CHUNK_DTA_COPY, "DTA_COPY"},   {CHUNK_DTA_LC, "DTA_LC"},
};

}  // namespace

// 18 gives "PSTAMP", even for a stamp's sub-chunk, which shares that number.
const char* KnownChunkName(uint16_t type) {
    for (const ChunkName& c : kChunkNames) {
        if (c.type == type) return c.name;
    }
    return nullptr;
}
