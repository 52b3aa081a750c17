/*
 * Walks a FLIC file's records once, notes where each page's record starts and how large it is,
 * then replays those records onto a canvas on request. Open checks the header, sets up the canvas
 * when no external state was given, runs Walk and only then creates the decoder, so Decode refuses
 * every page until Open has succeeded. Walk and the two DamageSink callbacks report to the same
 * sink, which may be null. Pages build on one another, so decoded_ tracks how many of them the
 * canvas already holds.
 */
#include "decode/lenient_reader.h"

#include <cstring>

#include "container/file_io.h"
#include "container/format.h"
#include "container/owners.h"
#include "container/sound_records.h"
#include "container/validate.h"

namespace {

// Walk reports the types missing here and ChunkPassedOver keeps silent about them, so one list
// serves both and no such chunk is told twice.
bool KnownChunkType(uint16_t type) {
    switch (type) {
        case CHUNK_COLOR_256:
        case CHUNK_COLOR_64:
        case CHUNK_DELTA_FLC:
        case CHUNK_DELTA_FLI:
        case CHUNK_BLACK:
        case CHUNK_BYTE_RUN:
        case CHUNK_FLI_COPY:
        case CHUNK_PSTAMP:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Reached through the DamageSink pointer that Open hands to the decoder. Nothing remembers what
// was told, so a frame replayed after a restart can be reported again.
void LenientReader::ChunkDamaged(uint32_t frame, const ChunkSpan& chunk,
                                 const ChunkDamage& damage) {
    if (sink_ == nullptr) return;
    PassedOver what;
    what.kind = PassedOverKind::kChunkDamage;
    what.page = frame;
    what.offset = chunk.offset;
    what.chunkType = chunk.header.type;
    what.damage = damage;
    sink_->Passed(what);
}

void LenientReader::ChunkPassedOver(uint32_t frame, const ChunkSpan& chunk, Result code) {
    // Chunks of unknown types were told once, by the walk.
    if (sink_ == nullptr || !KnownChunkType(chunk.header.type)) return;
    PassedOver what;
    what.kind = PassedOverKind::kShortPayload;
    what.page = frame;
    what.offset = chunk.offset;
    what.chunkType = chunk.header.type;
    what.code = code;
    sink_->Passed(what);
}

// The canvas is given back only if Open set it up; an external state's canvas stays with the
// caller. Freeing offsets_ also frees the sizes, which share its block.
LenientReader::~LenientReader() {
    if (canvasHeld_) {
        KernelReleaseBitmap(&state_.canvas);
        KernelFreeBitmap(&state_.canvas);
    }
    if (offsets_ != nullptr) KernelFree(offsets_);
}

Result LenientReader::Open(int32_t file, PassedOverSink* sink) {
    file_ = file;
    sink_ = sink;
    std::memset(&state_, 0, sizeof(state_));
    Result r = ReadFileHeader(file, &header_);
    if (r != RESULT_SUCCESS) return r;
    r = ValidateHeader(header_, nullptr, VALIDATE_ONLY);
    if (r != RESULT_SUCCESS) return r;
    if (external_ == nullptr) {
        r = SetUpCanvasBitmap(&state_.canvas, header_.width, header_.height);
        if (r != RESULT_SUCCESS) return r;
        canvasHeld_ = true;
    }
    // With 10 frames the block has 20 entries and sizes_ starts at entry 10. A header that counts
    // no frames still gets one slot of each.
    const uint32_t slots = header_.frames == 0 ? 1u : header_.frames;
    offsets_ = static_cast<uint32_t*>(KernelAlloc(2 * slots * sizeof(uint32_t)));
    if (offsets_ == nullptr) return RESULT_NO_MEMORY;
    sizes_ = offsets_ + slots;
    r = Walk();
    if (r != RESULT_SUCCESS) return r;
    // The decoder keeps a reference to header_ and pointers to the state and to this reader, so
    // the reader must stay where it is in memory.
    decoder_.emplace(header_, state(), static_cast<DamageSink*>(this), ChunkRule::kLenient);
    return decoder_->Begin(file_);
}

// One record after another from the first frame, sound records stepped over, up to the pages
// the header counts.
Result LenientReader::Walk() {
    RecordReader reader;
    Result r = reader.Begin(file_);
    if (r != RESULT_SUCCESS) return r;
    const uint64_t length = reader.fileLength();
    uint64_t offset = FirstFrameOffset(header_);
    pages_ = 0;
    // After three accepted pages a report carries page 3 and given 3: the page being walked is
    // numbered by the count before it.
    auto tell = [&](PassedOver what) {
        what.promised = header_.frames;
        what.given = pages_;
        what.fileLength = length;
        what.page = pages_;
        if (sink_ != nullptr) sink_->Passed(what);
    };
    while (pages_ < header_.frames) {
        PassedOver what;
        what.offset = offset;
        if (offset >= length || offset + kFrameHeaderSize > length) {
            what.kind = PassedOverKind::kFileEnds;
            tell(what);
            return RESULT_SUCCESS;
        }
        FrameHeader head{};
        // An offset inside the file header leaves head zeroed, and ReadRecord below judges it.
        if (offset >= kFlicHeaderSize) {
            r = reader.ReadAt(offset, &head, kFrameHeaderSize);
            if (r != RESULT_SUCCESS) return r;
        }
        if (offset >= kFlicHeaderSize && head.type == SOUND_TYPE) {
            const uint64_t step = RecordStep(head);
            if (offset + step > length) {
                what.kind = PassedOverKind::kFileEnds;
                tell(what);
                return RESULT_SUCCESS;
            }
            sound_ = true;
            offset += step;
            continue;
        }
        RecordSpan record;
        r = reader.ReadRecord(offset, &record);
        // These two results end the walk but keep the pages found so far; any other failure makes
        // Open fail.
        if (r == RESULT_READ_FAILED || r == RESULT_BAD_FORMAT) {
            const WalkedRecord walked = WalkRecord(reader, offset);
            what.kind = walked.truncated ? PassedOverKind::kFileEnds : PassedOverKind::kBadRecord;
            // Points at a local, so a sink must copy what it needs before Passed returns.
            what.record = &walked;
            tell(what);
            return RESULT_SUCCESS;
        }
        if (r != RESULT_SUCCESS) return r;
        if (record.header.type == FRAME_TYPE) {
            r = reader.ForEachChunk(record, [&](const ChunkSpan& chunk) {
                if (KnownChunkType(chunk.header.type)) return true;
                PassedOver unknown;
                unknown.kind = PassedOverKind::kUnknownChunk;
                unknown.offset = chunk.offset;
                unknown.chunkType = chunk.header.type;
                tell(unknown);
                return true;
            });
            if (r != RESULT_SUCCESS) return r;
        }
        // Records of other types that the reader accepts take a page slot too; only their chunks
        // go unchecked here.
        offsets_[pages_] = static_cast<uint32_t>(offset);
        sizes_[pages_] = record.header.size;
        ++pages_;
        offset = record.end;
    }
    return RESULT_SUCCESS;
}

Result LenientReader::Decode(uint32_t page) {
    if (page >= pages_ || !decoder_) return RESULT_BAD_FORMAT;
    Result r = RESULT_SUCCESS;
    // With decoded_ at 5, page 4 needs no work, page 7 applies frames 5 to 7, and page 2 clears
    // the state and applies 0 to 2.
    if (decoded_ == 0 || page + 1 < decoded_) {
        RestartState(state());
        decoded_ = 0;
    }
    for (uint32_t k = decoded_; k <= page; ++k) {
        r = decoder_->Decode(k, offsets_[k], sizes_[k]);
        if (r != RESULT_SUCCESS) {
            // The canvas shows part of a page: the next read starts again.
            decoded_ = 0;
            return r;
        }
        decoded_ = k + 1;
    }
    return RESULT_SUCCESS;
}
