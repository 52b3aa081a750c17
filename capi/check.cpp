// The damage report: the format core's damage walk, its entries as the C API's findings, decoded
// on the reader's own canvas (no second picture's memory); the next page read decodes again from
// the start.
#include <algorithm>
#include <vector>

#include "capi/reader.h"
#include "capi/results.h"
#include "container/owners.h"
#include "container/record_reader.h"
#include "decode/damage_walk.h"
#include "decode/deep_frames.h"
#include "decode/frames.h"

namespace {

// Turns what a walk reports into the flat list and note bits that flic_check hands back.
// WalkDamage reaches it through the two overrides, while WalkDeep builds its own findings and uses
// Add and Note. Findings stay in the order they arrive.
class Findings : public DamageWalkSink {
  public:
    void Damaged(const DamageEntry& entry) override {
        flic_damage d{};
        d.frame = entry.frame;
        d.offset = entry.offset;
        switch (entry.kind) {
            // One damaged chunk can carry both kinds of overrun and then gives two findings, rows
            // past the width first. AddChunk builds those itself, so this case returns instead of
            // breaking: d has no kind yet and must not reach the push after the switch.
            case DamageKind::kChunkPayload: {
                const ChunkDamage& damage = entry.chunkDamage;
                if (damage.rowsPastWidth != 0) {
                    AddChunk(FLIC_DAMAGE_PAST_ROW, entry, damage.rowsPastWidth,
                             damage.firstRowPastWidth);
                }
                if (damage.linesPastPicture != 0) {
                    AddChunk(FLIC_DAMAGE_PAST_PICTURE, entry, damage.linesPastPicture,
                             damage.firstLinePastPicture);
                }
                return;
            }
            // entry.record is read in this case alone and entry.chunk only through AddChunk, so
            // the walk must set each pointer for its kind.
            case DamageKind::kBadRecord:
                d.kind = FLIC_DAMAGE_BAD_RECORD;
                d.code = FromCore(entry.code);
                d.chunk = entry.record->chunk;
                break;
            case DamageKind::kMissingRecords:
                d.kind = FLIC_DAMAGE_MISSING_RECORDS;
                d.count = entry.count;
                break;
            case DamageKind::kUndecodable:
                d.kind = FLIC_DAMAGE_UNDECODABLE;
                d.code = FromCore(entry.code);
                break;
        }
        list_.push_back(d);
    }

    void Noted(WalkNote note, uint64_t offset, uint32_t size) override {
        switch (note) {
            case WalkNote::kNoClosingFrame:
                notes_ |= FLIC_NOTE_NO_CLOSING_FRAME;
                break;
            case WalkNote::kPaddingCut:
                notes_ |= FLIC_NOTE_PADDING_CUT;
                break;
            case WalkNote::kAfterClosing: {
                notes_ |= FLIC_NOTE_RECORDS_AFTER_CLOSING;
                flic_damage d{};
                d.kind = FLIC_DAMAGE_AFTER_CLOSING;
                // Here frame is a running number from 0 over the records after the closing frame,
                // not a page index, and count holds the record's size in bytes.
                d.frame = static_cast<uint32_t>(afterClosing_++);
                d.offset = offset;
                d.count = size;
                list_.push_back(d);
                break;
            }
        }
    }

    void Add(const flic_damage& d) { list_.push_back(d); }
    void Note(uint32_t bit) { notes_ |= bit; }

    const std::vector<flic_damage>& list() const { return list_; }
    uint32_t notes() const { return notes_; }

  private:
    void AddChunk(flic_damage_kind kind, const DamageEntry& entry, uint32_t count, uint32_t row) {
        flic_damage d{};
        d.kind = kind;
        d.frame = entry.frame;
        d.offset = entry.offset;
        d.chunk_type = entry.chunk->header.type;
        d.count = count;
        d.row = row;
        list_.push_back(d);
    }

    std::vector<flic_damage> list_;
    uint32_t notes_ = 0;
    size_t afterClosing_ = 0;
};

// A deep-colour file's walk: the damage walk decodes on an 8-bit canvas, so these files have
// their records walked here and their pages decoded one after another by their own replay; the
// first page that does not decode is reported, and what its decoders clip is not counted.
Result WalkDeep(const flic_reader& source, Findings* findings) {
    // A failure to begin either reader is returned as the result of the whole check; once the loop
    // runs, failures become findings and the result is success.
    const FlicHeader& header = source.header;
    RecordReader reader;
    Result r = reader.Begin(source.file);
    if (r != RESULT_SUCCESS) return r;
    DeepDecoder deep;
    r = deep.Begin(header, source.file);
    if (r != RESULT_SUCCESS) return r;

    uint64_t offset = FirstFrameOffset(header);
    bool decodable = true;  // every page before this one decoded
    // The bound is inclusive because the closing frame follows the pages: with header.frames at
    // 10, indexes 0 to 9 are pages and 10 is the closing frame. Its absence is only a note.
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        flic_damage d{};
        d.frame = frame;
        d.offset = offset;
        if (offset >= reader.fileLength()) {
            if (frame == header.frames) {
                findings->Note(FLIC_NOTE_NO_CLOSING_FRAME);
            } else {
                // All earlier records were read, so the index equals the number present: if 10
                // pages are declared and the file ends after 4 records, frame and count are both
                // 4. One finding stands for the whole missing rest.
                d.kind = FLIC_DAMAGE_MISSING_RECORDS;
                d.count = frame;
                findings->Add(d);
            }
            break;
        }
        RecordSpan record;
        r = reader.ReadRecord(offset, &record);
        if (r != RESULT_SUCCESS) {
            d.kind = FLIC_DAMAGE_BAD_RECORD;
            d.code = FromCore(r);
            findings->Add(d);
            // The next offset is computed from the record just read, so the walk cannot step past
            // an unreadable one.
            break;
        }
        if (record.end > reader.fileLength()) findings->Note(FLIC_NOTE_PADDING_CUT);
        // The closing frame is not decoded.
        if (decodable && frame < header.frames) {
            // DecodeToPage counts pages from 1, the loop from 0. After the first failure no
            // further page is decoded, but the records are still walked, so a later bad or missing
            // one is reported too.
            r = deep.DecodeToPage(frame + 1);
            if (r != RESULT_SUCCESS) {
                d.kind = FLIC_DAMAGE_UNDECODABLE;
                d.code = FromCore(r);
                findings->Add(d);
                decodable = false;
            }
        }
        offset = NextRecordOffset(record);
    }
    return RESULT_SUCCESS;
}

}  // namespace

// count receives the full number of findings even when damage holds fewer: with capacity 4 and 10
// findings, 4 are copied and count is 10. A call with a null damage and capacity 0 thus asks for
// the size. notes may be null. On any error neither count nor notes is written.
extern "C" FLIC_API flic_result flic_check(flic_reader* reader, flic_damage* damage,
                                           size_t capacity, size_t* count, uint32_t* notes) {
    if (reader == nullptr || count == nullptr || (damage == nullptr && capacity != 0)) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    uint32_t found = 0;
    try {
        Findings findings;
        WalkVerdict verdict;
        Result r = RESULT_SUCCESS;
        if (reader->deep) {
            r = WalkDeep(*reader, &findings);
        } else {
            // The walk draws over the canvas: the page read last is decoded again when asked.
            reader->index.canvasTrusted = false;
            // Done before the walk, so the lenient reader has dropped its position even if the
            // walk fails midway.
            if (reader->lenient != nullptr) reader->lenient->Forget();
            r = WalkDamage(reader->header, reader->file, &reader->state, &findings, &verdict);
        }
        if (r != RESULT_SUCCESS) return FromCore(r);
        const std::vector<flic_damage>& list = findings.list();
        std::copy_n(list.begin(), std::min(capacity, list.size()), damage);
        *count = list.size();
        found = findings.notes();
    } catch (...) {
        // No C++ exception may cross the C interface, so whatever is thrown, such as by a growing
        // list, ends as this one code.
        return FLIC_ERROR_NO_MEMORY;
    }
    if (notes != nullptr) *notes = found;
    return FLIC_OK;
}
