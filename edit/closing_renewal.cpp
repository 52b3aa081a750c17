#include "edit/closing_renewal.h"

#include "container/file_io.h"
#include "container/frame_walk.h"
#include "container/header_write.h"
#include "container/record_reader.h"
#include "encode/frame_write.h"

uint64_t ClosingFrameReach(const FlicHeader& header, uint64_t at) {
    return at + FrameBytesBound(header.width, header.height, 0);
}

Result FindClosingFrame(const FlicHeader& header, int32_t file, FoundClosingFrame* closing) {
    *closing = FoundClosingFrame{};
    RecordReader reader;
    Result r = reader.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    // The frame walk, told apart from a failing read: the file's own end or a damaged record
    // only means there is nothing to renew.
    uint64_t at = FirstFrameOffset(header);
    if (at < kFlicHeaderSize) return RESULT_SUCCESS;
    for (uint32_t k = 0; k <= header.frames; ++k) {
        if (at + kFrameHeaderSize > reader.fileLength()) return RESULT_SUCCESS;
        RecordSpan record;
        r = reader.ReadRecord(at, &record);
        if (r == RESULT_BAD_FORMAT) return RESULT_SUCCESS;
        if (r != RESULT_SUCCESS) return r;
        if (k == header.frames) {
            if (record.header.type != FRAME_TYPE) return RESULT_SUCCESS;
            closing->present = true;
            closing->offset = static_cast<uint32_t>(at);
            closing->size = static_cast<uint32_t>(record.end - record.offset);
            return RESULT_SUCCESS;
        }
        at = NextRecordOffset(record);
        if (at > kMaxFileOffset) return RESULT_SUCCESS;
    }
    return RESULT_SUCCESS;
}

Result RenewClosingFrame(EditJournal* journal, uint32_t replacedSize, int32_t file) {
    FlicHeader header;
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    uint32_t at = 0;
    r = FindFrameOffset(header.frames, &at, header, file);
    if (r != RESULT_SUCCESS) return r;
    const uint64_t reach = ClosingFrameReach(header, at);
    r = journal->Reserve(reach);
    if (r != RESULT_SUCCESS) return r;
    r = journal->Keep(at, reach - at);
    if (r != RESULT_SUCCESS) return r;
    uint32_t size = 0;
    r = WriteClosingFrameOfFile(header, at, &size, file);
    if (r != RESULT_SUCCESS) return r;
    if (size >= replacedSize) {
        r = UpdateHeader(file, size - replacedSize, UPDATE_GROW, nullptr);
    } else {
        // Removing bytes also counts a frame off; the patch gives the count back.
        const HeaderPatch same{header.frames, header.width,   header.height,
                               header.speed,  header.oframe1, header.oframe2};
        r = UpdateHeader(file, replacedSize - size, UPDATE_REMOVE_FRAME, &same);
    }
    if (r != RESULT_SUCCESS) return r;
    return journal->CutTo(at + size);
}
