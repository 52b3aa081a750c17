// flic info: what the module reports about a file, then the file's records as the layouts read
// them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "container/frame_walk.h"
#include "container/layouts.h"
#include "tools/commands.h"
#include "tools/info_summary.h"
#include "tools/options.h"
#include "tools/page_reader.h"
#include "tools/report.h"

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

// A type missing from the table is shown as its decimal number, so unknown chunks still appear in
// the listing.
std::string ChunkTypeName(uint16_t type) {
    for (const ChunkName& c : kChunkNames) {
        if (c.type == type) return c.name;
    }
    return std::to_string(type);
}

std::string RecordTypeName(uint16_t type) {
    if (type == FRAME_TYPE) return "FRAME";
    if (type == PREFIX_TYPE) return "PREFIX";
    // Room for "0x", four digits and the closing zero, which is 7 characters for the largest
    // 16-bit type.
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%04X", type);
    return hex;
}

// True only when all the bytes asked for arrived. On a short read, got tells how many did, which
// the callers use to tell the plain end of the file from a cut header. It is 0 when the seek
// failed, and may be negative when the read failed.
bool ReadAt(int32_t file, uint32_t offset, void* buffer, uint32_t count, int32_t* got) {
    if (KernelSeek(file, static_cast<int32_t>(offset), KERNEL_SEEK_SET) !=
        static_cast<int32_t>(offset)) {
        *got = 0;
        return false;
    }
    *got = KernelRead(file, buffer, count);
    return *got == static_cast<int32_t>(count);
}

// Offset of the record behind the one at `offset`: a one-step walk from a header whose first
// frame is that record, so that the whole listing stays linear in the number of records.
Result NextRecordOffset(uint32_t offset, int32_t file, uint32_t* next) {
    FlicHeader from{};
    // Frame 1 of this made-up header is the record right behind the one at offset. Starting from
    // the file's real header instead would walk all earlier records again for each line.
    from.oframe1 = offset;
    return FindFrameOffset(1, next, from, file);
}

// Prints one line for each record by following the sizes from one header to the next. The methods
// return false once they have printed a failure, and the callers pass that straight up, so a
// problem is reported once and the listing ends there.
class RecordLister {
  public:
    // Path and header are held by reference, and the file handle belongs to the caller; all three
    // must outlast the lister.
    RecordLister(const std::string& path, int32_t file, const FlicHeader& header)
        : path_(path), file_(file), header_(header) {
        const int32_t end = KernelSeek(file, 0, KERNEL_SEEK_END);
        // If the length cannot be found, it counts as 0.
        fileLength_ = end < 0 ? 0 : static_cast<uint32_t>(end);
    }

    // Lists every record; false once a truncation or a broken size has been reported.
    bool List() {
        // The widths here match those in ListRecord and in the gap line, which keeps the columns
        // aligned.
        std::printf("\n%6s  %7s  %10s  %-7s %10s  %s\n", "record", "page", "offset", "type", "size",
                    "chunks");
        const uint32_t first = FirstFrameOffset(header_);
        // Without this check, a bad first offset would show up as a cut frame, which says less
        // about the cause.
        if (first > fileLength_) {
            Fail(path_, "truncated: the first frame should start at offset " +
                            std::to_string(first) + ", but the file has only " +
                            std::to_string(fileLength_) + " bytes");
            return false;
        }
        if (!ListRecordsInFront(first)) return false;
        uint32_t offset = first;
        // One round more than there are frames, for the closing frame, which is the only record
        // here allowed to be absent.
        for (uint32_t index = 0; index <= header_.frames; ++index) {
            const bool closing = index == header_.frames;
            // The offset goes in by value and comes back through the pointer as the start of the
            // next record.
            if (!ListRecord(static_cast<int64_t>(index), offset, !closing, &offset)) return false;
            // Set when the closing frame is absent: the listing is complete and counts as a
            // success.
            if (stop_) break;
        }
        return true;
    }

  private:
    // Records between the file header and the first frame (a prefix record, say). Only whole
    // records that end by the first frame are listed; anything else is shown as a gap.
    bool ListRecordsInFront(uint32_t first) {
        uint32_t offset = kFlicHeaderSize;
        while (offset < first) {
            FrameHeader record{};
            int32_t got = 0;
            // The size must cover the header, or the loop could stand still, and the record must
            // end no later than the first frame. The sum is taken in 64 bits because offset plus a
            // damaged size can exceed 32.
            if (!ReadAt(file_, offset, &record, kFrameHeaderSize, &got) ||
                record.size < kFrameHeaderSize ||
                static_cast<uint64_t>(offset) + record.size > first) {
                break;
            }
            uint32_t next = 0;
            // An index of -1 marks a record that is no page; it prints as dashes.
            if (!ListRecord(-1, offset, true, &next)) return false;
            offset = next;
        }
        // Reached with bytes left over after the loop gave up on them. They are shown but are not
        // a failure, since the first frame is found by its own offset.
        if (offset < first) {
            std::printf("%6s  %7s  %10" PRIu32 "  %-7s %10" PRIu32
                        "  [bytes in front of the first frame]\n",
                        "-", "-", offset, "gap", first - offset);
        }
        return true;
    }

    // One line for the record at `offset`; `next` receives the offset behind it. A record that
    // must exist (`required`) and cannot be read is a truncation.
    bool ListRecord(int64_t index, uint32_t offset, bool required, uint32_t* next) {
        // ReadAt hands the offset to the kernel as a signed 32-bit number, so one above 2147483647
        // would turn negative.
        if (offset > static_cast<uint32_t>(INT32_MAX)) {
            Fail(path_, "record at offset " + std::to_string(offset) +
                            " lies beyond what the kernel can seek to");
            return false;
        }
        FrameHeader frame{};
        int32_t got = 0;
        if (!ReadAt(file_, offset, &frame, kFrameHeaderSize, &got)) {
            // Only a closing frame with no bytes at all is excused. If 5 of its 16 header bytes
            // are there, the file was cut and that is a failure.
            if (!required && got == 0) {
                std::printf("%6s  %7s  %10" PRIu32 "  (no closing frame: the file ends here)\n",
                            "-", "-", offset);
                stop_ = true;
                return true;
            }
            return Truncated(index, offset, got);
        }
        const bool closing = index == static_cast<int64_t>(header_.frames);
        const std::string indexText = index < 0 ? "-" : std::to_string(index);
        const std::string pageText =
            index < 0 ? "-" : (closing ? "closing" : std::to_string(index + 1));
        // The line is left open: the chunks and any remark about the end of the file are added to
        // it before the newline further down.
        std::printf("%6s  %7s  %10" PRIu32 "  %-7s %10" PRIu32 "  ", indexText.c_str(),
                    pageText.c_str(), offset, RecordTypeName(frame.type).c_str(), frame.size);
        // A size below 16 cannot lead to the next record. The newline ends the open line before
        // the failure is printed.
        if (frame.size < kFrameHeaderSize) {
            std::printf("\n");
            Fail(path_, "record at offset " + std::to_string(offset) + " has size " +
                            std::to_string(frame.size) + ", less than its own 16-byte header");
            return false;
        }
        if (frame.type == FRAME_TYPE) {
            if (!ListChunks(offset, frame)) return false;
        } else {
            // The chunk layout is followed only for frame records; for other types the header's
            // count is all that is shown.
            std::printf("%u chunks, not listed", frame.chunks);
        }
        const uint64_t end = static_cast<uint64_t>(offset) + frame.size;
        // Only a remark, because the record's header was readable. If another page should follow,
        // its own header read fails next and is reported as the truncation.
        if (end > fileLength_) {
            const uint64_t past = end - fileLength_;
            std::printf("  [runs %" PRIu64 " byte%s past the end of the file]", past,
                        past == 1 ? "" : "s");
        }
        std::printf("\n");
        const Result r = NextRecordOffset(offset, file_, next);
        if (r != RESULT_SUCCESS) {
            FailResult(path_, "cannot walk past the record at " + std::to_string(offset), r);
            return false;
        }
        // The size is at least 16 here, so an offset that did not grow has wrapped round 32 bits.
        // Going on would list earlier parts of the file again.
        if (*next <= offset) {
            Fail(path_, "record at offset " + std::to_string(offset) + " wraps the file offset");
            return false;
        }
        return true;
    }

    // Adds the chunks to the open line. Chunks that do not fit their record are noted in brackets
    // and still return true, because the next record is found from the record's size and not from
    // its chunks. Only a chunk header that cannot be read from the file ends the listing.
    bool ListChunks(uint32_t frameOffset, const FrameHeader& frame) {
        const uint64_t recordEnd = static_cast<uint64_t>(frameOffset) + frame.size;
        uint64_t at = static_cast<uint64_t>(frameOffset) + kFrameHeaderSize;
        if (frame.chunks == 0) std::printf("(none)");
        for (uint32_t c = 0; c < frame.chunks; ++c) {
            // A record of 100 bytes at offset 128 ends at 228. A chunk header at 224 would need
            // bytes up to 230, so it and those after it are only counted.
            if (at + kChunkHeaderSize > recordEnd) {
                std::printf("%s[%u more chunks past the record's end]", c ? ", " : "",
                            frame.chunks - c);
                return true;
            }
            ChunkHeader chunk{};
            int32_t got = 0;
            // The offset is tested before it is narrowed to 32 bits. If it is too large, nothing
            // is read and the message gives 0 bytes.
            if (at > static_cast<uint64_t>(INT32_MAX) ||
                !ReadAt(file_, static_cast<uint32_t>(at), &chunk, kChunkHeaderSize, &got)) {
                std::printf("\n");
                Fail(path_, "truncated: chunk " + std::to_string(c + 1) + " of the record at " +
                                std::to_string(frameOffset) + " has only " + std::to_string(got) +
                                " of its 6 header bytes");
                return false;
            }
            std::printf("%s%s %" PRIu32, c ? ", " : "", ChunkTypeName(chunk.type).c_str(),
                        chunk.size);
            // A size below 6 would put the next chunk inside this one's header, and a size of 0
            // would repeat the same chunk.
            if (chunk.size < kChunkHeaderSize) {
                std::printf(" [size below its own header: the rest is not listed]");
                return true;
            }
            at += chunk.size;
        }
        // Happens when the last chunk starts inside the record but is larger than what remains of
        // it.
        if (at > recordEnd) std::printf(" [chunks run past the record's end]");
        return true;
    }

    // Returns false in each case, so that callers can report and leave in one statement.
    bool Truncated(int64_t index, uint32_t offset, int32_t got) {
        const std::string which = index < 0 ? "the record in front of the first frame"
                                            : (index == static_cast<int64_t>(header_.frames)
                                                   ? "the closing frame"
                                                   : "frame " + std::to_string(index) + " (page " +
                                                         std::to_string(index + 1) + ")");
        Fail(path_, "truncated: " + which + " at offset " + std::to_string(offset) + " has only " +
                        std::to_string(got < 0 ? 0 : got) + " of its 16 header bytes");
        return false;
    }

    const std::string& path_;
    int32_t file_;
    const FlicHeader& header_;
    uint32_t fileLength_ = 0;
    bool stop_ = false;
};

}  // namespace

// Prints the module's view first and the raw records second. A file the module refuses still gets
// its records listed, as that may show where it is broken; the exit status remembers the refusal.
int RunInfo(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"json", false}}, &parsed, &error)) {
        return UsageError("info", error);
    }
    if (parsed.positional.size() != 1) return UsageError("info", "expected one FILE");
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);

    PageReader reader(*module);
    const Result r = reader.Open(path);
    // A file that could not be opened has no records to list, and the JSON output has no place for
    // a listing, so both end here.
    if (r != RESULT_SUCCESS && (r == RESULT_OPEN_FAILED || parsed.Has("json"))) {
        return FailModule(path, "cannot read", r);
    }
    bool failed = false;
    if (r == RESULT_SUCCESS) {
        std::string problem;
        const FileFacts facts = GatherFacts(*module, &reader, path, &problem);
        if (parsed.Has("json")) {
            PrintFactsJson(facts);
            // The facts are printed even when there is a problem, which then goes to standard
            // error and into the exit status.
            if (!problem.empty()) return Fail(path, problem);
            return kExitOk;
        }
        std::printf("file         %s\n", path.c_str());
        PrintFacts(facts);
        if (!problem.empty()) {
            // Standard output is buffered, so it is flushed before a failure is printed, to keep
            // the two in order.
            std::fflush(stdout);
            Fail(path, problem);
            failed = true;
        }
    } else {
        std::printf("file         %s\n", path.c_str());
        std::fflush(stdout);
        FailModule(path, "the module does not accept the file", r);
        failed = true;
    }
    std::fflush(stdout);

    FlicHeader header{};
    int32_t got = 0;
    // Uses the reader's handle, also after Open has refused the file. ReadAt seeks to an absolute
    // position, so it does not matter where the module's reads left off.
    if (!ReadAt(reader.file(), 0, &header, kFlicHeaderSize, &got)) {
        return Fail(path, "truncated: the file header has only " +
                              std::to_string(got < 0 ? 0 : got) + " of its 128 bytes");
    }
    // The walk relies on the FLIC layout; in other data, arbitrary bytes would be taken for record
    // sizes.
    if (header.type != FLIC_TYPE_FLC && header.type != FLIC_TYPE_FLI) {
        return Fail(path, "not a FLIC file: no records listed");
    }
    RecordLister lister(path, reader.file(), header);
    const bool listed = lister.List();
    std::fflush(stdout);
    // A clean listing does not make up for a failure reported earlier.
    return failed || !listed ? kExitFailure : kExitOk;
}
