#include "edit/cut_file.h"

#include "host/kernel.h"

Result CutBehindFrame(int32_t file, uint32_t frameStart) {
    Result r = SeekTo(file, frameStart);
    if (r != RESULT_SUCCESS) return r;
    FrameHeader frame;
    r = ReadRecord(file, &frame, sizeof(frame));
    if (r != RESULT_SUCCESS) return r;
    const uint64_t end = static_cast<uint64_t>(frameStart) + frame.size;
    if (end > kMaxFileOffset) return RESULT_BAD_FORMAT;
    r = SeekTo(file, static_cast<uint32_t>(end));
    if (r != RESULT_SUCCESS) return r;
    // A write of no bytes ends the file at the current position.
    const uint8_t nothing = 0;
    return WriteRecord(file, &nothing, 0);
}
