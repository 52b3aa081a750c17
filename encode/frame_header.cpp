// The 16-byte header that every frame record starts with.
#include "container/file_io.h"
#include "encode/frame_write.h"

Result WriteFrameHeader(uint32_t size, uint16_t type, uint16_t chunks, int32_t file) {
    const FrameHeader header{size, type, chunks, {}};
    return WriteRecord(file, &header, sizeof(header));
}
