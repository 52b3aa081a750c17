#include "tools/hosting/record_walk.h"

#include <cstdio>

#include "container/file_io.h"
#include "container/frame_table.h"
#include "container/owners.h"

namespace {

struct ChunkName {
    uint16_t type;
    const char* name;
};

constexpr ChunkName kChunkNames[] = {
    {CHUNK_COLOR_256, "COLOR_256"}, {CHUNK_DELTA_FLC, "DELTA_FLC"}, {CHUNK_COLOR_64, "COLOR_64"},
    {CHUNK_DELTA_FLI, "DELTA_FLI"}, {CHUNK_BLACK, "BLACK"},         {CHUNK_BYTE_RUN, "BYTE_RUN"},
    {CHUNK_FLI_COPY, "FLI_COPY"},   {CHUNK_PSTAMP, "PSTAMP"},
};

std::string Bytes(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Why the reader refused the chunk at `at`: the same checks, in the same order, in words.
std::string ChunkProblem(const RecordReader& reader, const RecordSpan& record, uint64_t at,
                         uint32_t number, bool* truncated) {
    const std::string which =
        "chunk " + std::to_string(number) + " of " + std::to_string(record.header.chunks);
    const uint64_t length = reader.fileLength();
    if (at + kChunkHeaderSize > record.end) return which + " lies past the record's end";
    if (at + kChunkHeaderSize > length) {
        *truncated = true;
        return which + " lies past the end of the file";
    }
    ChunkHeader chunk{};
    if (reader.ReadAt(at, &chunk, kChunkHeaderSize) != RESULT_SUCCESS) {
        return which + " cannot be read";
    }
    const std::string named =
        which + " (" + ChunkTypeName(chunk.type) + ", size " + std::to_string(chunk.size) + ")";
    if (chunk.size < kChunkHeaderSize) return named + " is smaller than its own 6-byte header";
    const uint64_t end = at + chunk.size;
    if (end > record.end) return named + " runs " + Bytes(end - record.end) + " past its record";
    *truncated = true;
    return named + " runs " + Bytes(end - length) + " past the end of the file";
}

}  // namespace

std::string ChunkTypeName(uint16_t type) {
    for (const ChunkName& c : kChunkNames) {
        if (c.type == type) return c.name;
    }
    return std::to_string(type);
}

std::string RecordTypeName(uint16_t type) {
    if (type == FRAME_TYPE) return "FRAME";
    if (type == PREFIX_TYPE) return "PREFIX";
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%04X", type);
    return hex;
}

namespace {

// The record at `offset` with its chunks, and in words what is wrong with it, once the reader has
// given `read` for it.
WalkedRecord DescribeRecord(const RecordReader& reader, uint64_t offset, Result read) {
    WalkedRecord walked;
    walked.offset = offset;
    const uint64_t length = reader.fileLength();
    if (offset > kMaxFileOffset) {
        walked.result = RESULT_BAD_FORMAT;
        walked.problem = "lies beyond what the kernel can seek to";
        return walked;
    }
    walked.headerBytes = offset >= length ? 0
                         : length - offset < kFrameHeaderSize
                             ? static_cast<uint32_t>(length - offset)
                             : kFrameHeaderSize;
    walked.result = read;
    if (walked.headerBytes < kFrameHeaderSize) {
        walked.truncated = true;
        walked.problem =
            "has only " + std::to_string(walked.headerBytes) + " of its 16 header bytes";
        return walked;
    }
    if (reader.ReadAt(offset, &walked.header, kFrameHeaderSize) != RESULT_SUCCESS) {
        walked.problem = "cannot be read";
        return walked;
    }
    const FrameHeader& header = walked.header;
    if (header.size < kFrameHeaderSize) {
        walked.problem =
            "has size " + std::to_string(header.size) + ", less than its own 16-byte header";
        return walked;
    }
    RecordSpan raw;
    raw.offset = offset;
    raw.end = offset + header.size;
    raw.header = header;
    if (header.type == FRAME_TYPE) {
        uint64_t at = offset + kFrameHeaderSize;
        for (uint32_t c = 0; c < header.chunks; ++c) {
            ChunkSpan chunk;
            if (reader.ReadChunk(raw, at, &chunk) != RESULT_SUCCESS) {
                walked.problem = ChunkProblem(reader, raw, at, c + 1, &walked.truncated);
                return walked;
            }
            walked.chunks.push_back(chunk);
            at = chunk.end;
        }
    }
    if (walked.result == RESULT_SUCCESS) {
        walked.paddingCut = raw.end > length;
        return walked;
    }
    if (raw.end > length) {
        walked.truncated = true;
        walked.problem = "runs " + Bytes(raw.end - length) + " past the end of the file";
        return walked;
    }
    walked.problem = "is refused by the reader";
    return walked;
}

}  // namespace

WalkedRecord WalkRecord(const RecordReader& reader, uint64_t offset) {
    RecordSpan record;
    return DescribeRecord(reader, offset, reader.ReadRecord(offset, &record));
}

FrameRecords::FrameRecords(const FlicHeader& header, const RecordReader& reader)
    : header_(header), reader_(reader) {}

Result FrameRecords::Begin() {
    const uint32_t records = uint32_t{header_.frames} + 1u;
    return table_.Reset(header_,
                        records < FrameTable::kMostRecords ? records : FrameTable::kMostRecords);
}

WalkedRecord FrameRecords::Next() {
    const uint64_t at = offset();
    if (table_.known() == table_.capacity()) {
        WalkedRecord walked = WalkRecord(reader_, at);
        if (walked.problem.empty()) {
            walked.result = RESULT_BAD_FORMAT;
            walked.problem = "lies past the " + std::to_string(FrameTable::kMostRecords) +
                             " records a frame table holds";
        }
        return walked;
    }
    RecordSpan record;
    const Result read = reader_.ReadRecord(at, &record);
    WalkedRecord walked = DescribeRecord(reader_, at, read);
    if (read != RESULT_SUCCESS) return walked;
    const Result learnt = table_.Note(record);
    if (learnt != RESULT_SUCCESS) {
        walked.result = learnt;
        walked.problem = "ends beyond what the kernel can seek to";
    }
    return walked;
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
    while (records.index() <= header.frames) {
        const uint32_t frame = records.index();
        const uint64_t offset = records.offset();
        const bool closing = frame == header.frames;
        const std::string which =
            closing ? std::string("the closing frame") : "page " + std::to_string(frame + 1);
        if (offset >= reader.fileLength()) {
            if (closing) return "";
            return "the file ends after " + std::to_string(frame) + " of the " +
                   std::to_string(header.frames) + " frames its header counts";
        }
        const WalkedRecord walked = records.Next();
        if (walked.problem.empty()) continue;
        const bool aboutAChunk = walked.problem.rfind("chunk", 0) == 0;
        return which + ", offset " + std::to_string(offset) + ": " +
               (aboutAChunk ? "" : "record ") + walked.problem;
    }
    return "";
}
