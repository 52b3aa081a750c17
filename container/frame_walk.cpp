// Walking frame records from the first one to find where a given frame starts.
#include "container/frame_walk.h"

#include "container/file_io.h"
#include "container/file_offset.h"
#include "container/record_reader.h"
#include "host/kernel.h"

Result FindFrameOffset(uint32_t index, uint32_t* offset, const FlicHeader& header, int32_t file) {
    uint64_t at = FirstFrameOffset(header);
    *offset = static_cast<uint32_t>(at);
    // A first frame inside the file header is no frame, whichever index is asked for.
    if (at < kFlicHeaderSize) return RESULT_BAD_FORMAT;
    uint32_t noted = 0;
    Result r = CurrentPosition(file, &noted);
    if (r != RESULT_SUCCESS) return r;
    RecordReader reader;
    r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // Every record counts as a frame, whatever its type: a prefix record is frame 0.
    for (uint32_t k = 0; k < index; ++k) {
        RecordSpan record;
        r = reader.ReadRecord(at, &record);
        if (r != RESULT_SUCCESS) return r;
        at = NextRecordOffset(record);
        if (!FileCanHold(at)) return RESULT_BAD_FORMAT;
        *offset = static_cast<uint32_t>(at);
    }
    return SeekTo(file, noted);
}
