// Walking frame records from the first one to find where a given frame starts.
#include "container/frame_walk.h"

#include "host/kernel.h"

Result FindFrameOffset(uint32_t index, uint32_t* offset, const FlicHeader& header, int32_t file) {
    *offset = FirstFrameOffset(header);
    // A seek that fails leaves the walk unable to read on; it is reported as the read that
    // could not be made, the one failure callers of the walk expect.
    const int32_t noted = KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
    if (noted < 0) return RESULT_READ_FAILED;
    // Offsets are 32-bit unsigned in the file; the kernel takes them as signed.
    if (KernelSeek(file, static_cast<int32_t>(*offset), KERNEL_SEEK_SET) < 0) {
        return RESULT_READ_FAILED;
    }
    // Every record counts as a frame, whatever its type: a prefix record is frame 0.
    for (uint32_t k = 0; k < index; ++k) {
        FrameHeader frame;
        if (KernelRead(file, &frame, kFrameHeaderSize) != static_cast<int32_t>(kFrameHeaderSize)) {
            return RESULT_READ_FAILED;
        }
        const uint32_t rest = frame.size - kFrameHeaderSize;
        if (KernelSeek(file, static_cast<int32_t>(rest), KERNEL_SEEK_CURRENT) < 0) {
            return RESULT_READ_FAILED;
        }
        *offset += frame.size;
    }
    if (KernelSeek(file, noted, KERNEL_SEEK_SET) < 0) return RESULT_READ_FAILED;
    return RESULT_SUCCESS;
}
