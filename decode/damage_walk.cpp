/*
 * Checks a file record by record, sending what it finds to a sink and the first failing page to a
 * verdict. FrameRecords steps from record to record, and RecordDecoder then draws each sound one
 * on the canvas, reporting payload damage through ChunkReports. Frames must come in order, since a
 * frame may build on the picture the earlier ones left. Damage in the file is not an error of the
 * walk, which still returns success.
 */
#include "decode/damage_walk.h"

#include "container/owners.h"

namespace {

// Hands the decoders' reports on as entries.
class ChunkReports : public DamageSink {
  public:
    explicit ChunkReports(DamageWalkSink* sink) : sink_(sink) {}
    void ChunkDamaged(uint32_t frame, const ChunkSpan& chunk, const ChunkDamage& damage) override {
        DamageEntry entry;
        entry.kind = DamageKind::kChunkPayload;
        entry.frame = frame;
        entry.offset = chunk.offset;
        entry.chunk = &chunk;
        entry.chunkDamage = damage;
        sink_->Damaged(entry);
    }

  private:
    DamageWalkSink* sink_;
};

// Whole records one after another from `offset` to the end of the file: no page shows them,
// though a player that reads on may show them as more frames.
void NoteRecordsAfter(const RecordReader& reader, uint64_t offset, DamageWalkSink* sink) {
    while (offset < reader.fileLength()) {
        const WalkedRecord walked = WalkRecord(reader, offset);
        // A size of at least a frame header keeps the offset advancing; anything shorter or cut
        // off ends the notes without a report.
        if (walked.headerBytes < kFrameHeaderSize || walked.header.size < kFrameHeaderSize ||
            offset + walked.header.size > reader.fileLength()) {
            return;
        }
        sink->Noted(WalkNote::kAfterClosing, offset, walked.header.size);
        offset += walked.header.size;
    }
}

}  // namespace

Result WalkDamage(const FlicHeader& header, int32_t file, DamageWalkSink* sink,
                  WalkVerdict* verdict) {
    *verdict = WalkVerdict{};
    ScratchState state;
    const Result r = state.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    return WalkDamage(header, file, state.get(), sink, verdict);
}

Result WalkDamage(const FlicHeader& header, int32_t file, FlicDecodeState* canvas,
                  DamageWalkSink* sink, WalkVerdict* verdict) {
    *verdict = WalkVerdict{};
    RestartState(canvas);
    ChunkReports reports(sink);
    RecordDecoder decoder(header, canvas, &reports);
    Result r = decoder.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    const RecordReader& reader = decoder.reader();
    // Keeps the first failure only, as a 1-based page; a bad closing frame leaves the verdict
    // alone, being no page.
    auto fail = [&](uint32_t frame, Result code) {
        if (verdict->failedPage == 0 && frame < header.frames) {
            *verdict = WalkVerdict{frame + 1, code};
        }
    };

    FrameRecords records(header, reader);
    r = records.Begin();
    if (r != RESULT_SUCCESS) return r;
    bool decodable = true;  // every record before this one decoded
    // One turn more than there are pages: with 3 frames, 0 to 2 are pages and 3 is the closing
    // frame.
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        const bool closing = frame == header.frames;
        const uint64_t offset = records.offset();
        DamageEntry entry;
        entry.frame = frame;
        entry.offset = offset;
        if (offset >= reader.fileLength()) {
            if (closing) {
                sink->Noted(WalkNote::kNoClosingFrame, offset, 0);
            } else {
                entry.kind = DamageKind::kMissingRecords;
                entry.count = frame;
                RecordSpan missing;
                // Read only for its error code. With 10 frames in the header and 7 in the file,
                // count is 7 and, if no earlier page failed, the failed page is 8.
                entry.code = reader.ReadRecord(offset, &missing);
                sink->Damaged(entry);
                fail(frame, entry.code);
            }
            break;
        }
        const WalkedRecord walked = records.Next();
        if (!walked.ok()) {
            entry.kind = DamageKind::kBadRecord;
            entry.record = &walked;
            entry.code = walked.result != RESULT_SUCCESS ? walked.result : RESULT_BAD_FORMAT;
            sink->Damaged(entry);
            fail(frame, entry.code);
            break;
        }
        if (walked.paddingCut) sink->Noted(WalkNote::kPaddingCut, offset, walked.header.size);
        // After a record that fails to decode, the canvas is no base for later ones, so from there
        // on only the record structure is checked.
        if (decodable) {
            r = decoder.Decode(frame, offset, walked.header.size);
            if (r != RESULT_SUCCESS) {
                entry.kind = DamageKind::kUndecodable;
                entry.code = r;
                sink->Damaged(entry);
                fail(frame, r);
                decodable = false;
            }
        }
        // Next has already moved the offset past the closing frame.
        if (closing) NoteRecordsAfter(reader, records.offset(), sink);
    }
    return RESULT_SUCCESS;
}
