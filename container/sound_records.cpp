/*
 * Steps through the records from the first frame on, adding up the sound records in the summary
 * and passing their sample positions to the sink; other records are only stepped over.
 */
#include "container/sound_records.h"

Result WalkSound(const RecordReader& reader, const FlicHeader& header, SoundSink* sink,
                 SoundSummary* summary) {
    *summary = SoundSummary{};
    const uint64_t length = reader.fileLength();
    uint64_t offset = FirstFrameOffset(header);
    while (offset + kChunkHeaderSize <= length) {
        FrameHeader record{};
        // Size and type are what the walk needs: a record may be as short as its chunk header.
        Result r = reader.ReadAt(offset, &record, kChunkHeaderSize);
        if (r != RESULT_SUCCESS) return r;
        const uint64_t step = RecordStep(record);
        // A smaller size could not carry the walk past this header, and a size of 0 would loop
        // forever.
        if (record.type != SOUND_TYPE && record.size < kChunkHeaderSize) break;
        if (offset + step > length) break;
        if (record.type == SOUND_TYPE) {
            if (summary->records == 0) summary->firstRecordSamples = record.size;
            ++summary->records;
            summary->samples += record.size;
            // Empty sound records count in the summary but never reach the sink.
            if (sink != nullptr && record.size != 0) {
                r = sink->Samples(offset + kSoundHeaderSize, record.size);
                if (r != RESULT_SUCCESS) return r;
            }
        }
        offset += step;
    }
    return RESULT_SUCCESS;
}
