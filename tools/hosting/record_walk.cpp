/*
 * Puts the record walk's findings into words and offers two ways along a file's records. One walk
 * hands records to a visitor and passes over sound; the other goes through the frame table and
 * stops at the first damage, returning its description. Both depend on WalkedRecord, whose fault
 * decides the wording and whose header size or chunk count decides how far to go. An empty string
 * means that nothing is wrong.
 */
#include "tools/hosting/record_walk.h"

#include <cstdio>

#include "container/chunk_names.h"
#include "container/file_io.h"
#include "container/file_offset.h"
#include "container/frame_table.h"
#include "container/owners.h"
#include "container/sound_records.h"

namespace {

std::string Bytes(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

std::string ChunkTypeName(uint16_t type) {
    const char* name = KnownChunkName(type);
    return name != nullptr ? name : std::to_string(type);
}

std::string RecordTypeName(uint16_t type) {
    if (type == FRAME_TYPE) return "FRAME";
    if (type == PREFIX_TYPE) return "PREFIX";
    // Six characters and the terminator need 7 bytes; a 16-bit type gives exactly four hex digits,
    // so 0x00A1 keeps its leading zeros and nothing is cut off.
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%04X", type);
    return hex;
}

// Gives a predicate without its subject for faults of the record itself, and a phrase that starts
// with the chunk for chunk faults. A caller that builds a sentence must put "record" in front only
// when aboutAChunk() is false, as FrameTableDamage does.
std::string RecordProblem(const WalkedRecord& walked) {
    const std::string which = walked.aboutAChunk()
                                  ? "chunk " + std::to_string(walked.chunk) + " of " +
                                        std::to_string(walked.header.chunks)
                                  : std::string();
    // Built on every call, but only the chunk faults that know a type and size use it; for other
    // faults the text may be meaningless and must not be returned.
    const std::string named = which + " (" + ChunkTypeName(walked.chunkHeader.type) + ", size " +
                              std::to_string(walked.chunkHeader.size) + ")";
    switch (walked.fault) {
        case RecordFault::kNone:
            return "";
        case RecordFault::kBeyondSeek:
            return "lies beyond what the kernel can seek to";
        case RecordFault::kHeaderCut:
            return "has only " + std::to_string(walked.headerBytes) + " of its 16 header bytes";
        case RecordFault::kUnreadable:
            return "cannot be read";
        case RecordFault::kSizeBelowHeader:
            return "has size " + std::to_string(walked.header.size) +
                   ", less than its own 16-byte header";
        case RecordFault::kChunkPastRecord:
            return which + " lies past the record's end";
        case RecordFault::kChunkPastFile:
            return which + " lies past the end of the file";
        case RecordFault::kChunkUnreadable:
            return which + " cannot be read";
        case RecordFault::kChunkBelowHeader:
            return named + " is smaller than its own 6-byte header";
        case RecordFault::kChunkRunsPastRecord:
            return named + " runs " + Bytes(walked.bytesOver) + " past its record";
        case RecordFault::kChunkRunsPastFile:
            return named + " runs " + Bytes(walked.bytesOver) + " past the end of the file";
        case RecordFault::kRunsPastFile:
            return "runs " + Bytes(walked.bytesOver) + " past the end of the file";
        case RecordFault::kRefused:
            return "is refused by the reader";
        case RecordFault::kPastTable:
            return "lies past the " + std::to_string(FrameTable::kMostRecords) +
                   " records a frame table holds";
        case RecordFault::kEndBeyondSeek:
            return "ends beyond what the kernel can seek to";
    }
    return "";
}

// Reads the chunks again from the file, since the walk passes on only their count. A record that
// is not a frame gives an empty list.
std::vector<ChunkSpan> WalkedChunks(const RecordReader& reader, const WalkedRecord& walked) {
    std::vector<ChunkSpan> chunks;
    if (walked.header.type != FRAME_TYPE) return chunks;
    RecordSpan raw;
    raw.offset = walked.offset;
    // The end is the declared one, not cut to the file's length; chunksRead keeps the loop to the
    // chunks the walk got through.
    raw.end = walked.offset + walked.header.size;
    raw.header = walked.header;
    uint64_t at = walked.offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < walked.chunksRead; ++c) {
        ChunkSpan chunk;
        // A chunk that can no longer be read ends the list, and the chunks before it are still
        // returned.
        if (reader.ReadChunk(raw, at, &chunk) != RESULT_SUCCESS) break;
        chunks.push_back(chunk);
        at = chunk.end;
    }
    return chunks;
}

void WalkPagesAndSound(const RecordReader& reader, const FlicHeader& header,
                       const std::function<bool(const WalkedRecord&)>& visit) {
    const uint64_t length = reader.fileLength();
    uint64_t offset = FirstFrameOffset(header);
    // The bound includes header.frames so that the closing frame is visited too: with 10 frames,
    // index 0 to 9 are the pages and 10 is the closing frame. The offset advances in the body
    // because sound records move it without moving index.
    for (uint32_t index = 0; index <= header.frames && index < FrameTable::kMostRecords &&
                             offset < length && offset <= kMaxFileOffset;) {
        FrameHeader head{};
        // The header is read here only when all 16 bytes lie inside the file. When it is cut or
        // unreadable, the code falls through to WalkRecord, which judges it.
        if (offset >= kFlicHeaderSize && offset + kFrameHeaderSize <= length &&
            reader.ReadAt(offset, &head, kFrameHeaderSize) == RESULT_SUCCESS &&
            head.type == SOUND_TYPE) {
            offset += RecordStep(head);
            continue;
        }
        const WalkedRecord walked = WalkRecord(reader, offset);
        // Without a whole header there is no size to step by, and a size of 0 would bring the walk
        // back to the same record. Such a record ends the walk without reaching the visitor.
        if (walked.headerBytes < kFrameHeaderSize || walked.header.size < kFrameHeaderSize) return;
        if (!visit(walked)) return;
        // Records with other faults are visited and stepped over as well, by their declared size.
        // One that runs past the file takes the offset beyond length, which ends the loop.
        offset += walked.header.size;
        ++index;
    }
}

std::string FrameTableDamage(const std::string& path) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return "cannot be read";
    FlicHeader header{};
    if (KernelSeek(file.get(), 0, KERNEL_SEEK_SET) != 0 ||
        KernelRead(file.get(), &header, kFlicHeaderSize) != static_cast<int32_t>(kFlicHeaderSize)) {
        return "shorter than its 128-byte header";
    }
    RecordReader reader;
    if (reader.Begin(file.get()) != RESULT_SUCCESS) return "cannot be read";
    // The pages and the closing frame, learnt by the frame table as the module's edits learn
    // them; the first record it cannot learn is described by the record walk.
    if (header.frames > kMaxFrames) {
        return std::to_string(header.frames) + " frames (more than " + std::to_string(kMaxFrames) +
               ")";
    }
    FrameRecords records(header, reader);
    if (records.Begin() != RESULT_SUCCESS) return "cannot be read";
    // One more than the page count, for the closing frame: 10 frames ask for 11 records. The loop
    // below starts from wherever this leaves index(), and does nothing if that is already past the
    // closing frame.
    records.LearnAhead(uint32_t{header.frames} + 1u);
    while (records.index() <= header.frames) {
        // Index and offset are taken before Next(), which moves the position on; taken afterwards,
        // they would not belong to the record being described.
        const uint32_t frame = records.index();
        const uint64_t offset = records.offset();
        const bool closing = frame == header.frames;
        const std::string which =
            closing ? std::string("the closing frame") : "page " + std::to_string(frame + 1);
        // Reaching the end of the file is accepted where the closing frame would start, but not
        // where a page would. As frame counts from 0, it equals the number of records already
        // passed: stopping at frame 3 of 10 reports 3 of the 10.
        if (offset >= reader.fileLength()) {
            if (closing) return "";
            return "the file ends after " + std::to_string(frame) + " of the " +
                   std::to_string(header.frames) + " frames its header counts";
        }
        const WalkedRecord walked = records.Next();
        if (walked.ok()) continue;
        // A size fault on the third record reads "page 3, offset N: record has size 3, ...", while
        // a chunk fault reads "page 3, offset N: chunk 2 of 3 ...", as RecordProblem names the
        // chunk itself.
        return which + ", offset " + std::to_string(offset) + ": " +
               (walked.aboutAChunk() ? "" : "record ") + RecordProblem(walked);
    }
    return "";
}
