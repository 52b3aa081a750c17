#include "edit/cut_file.h"

#include "container/file_offset.h"
#include "host/kernel.h"

Result CutBehindFrame(int32_t file, uint32_t frameStart) {
    Result r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    FrameHeader frame;
    r = ReadRecord(file, &frame, sizeof(frame));
    if (r != RESULT_SUCCESS) return r;
    uint32_t end = 0;
    r = OffsetAfter(frameStart, frame.size, &end);
    if (r != RESULT_SUCCESS) return r;
    r = SeekTo(file, end);
    if (r != RESULT_SUCCESS) return r;
    // A write of no bytes ends the file at the current position.
    const uint8_t nothing = 0;
    return WriteRecord(file, &nothing, 0);
}
