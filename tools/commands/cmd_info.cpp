// flic info: what the module reports about a file, then the file's records as the layouts read
// them.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container/layouts.h"
#include "container/sound_records.h"
#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/info_summary.h"
#include "tools/commands/read_mode.h"
#include "tools/files/input_copies.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/page_reader.h"
#include "tools/hosting/record_walk.h"

namespace {

bool ReadAt(int32_t file, uint32_t offset, void* buffer, uint32_t count, int32_t* got) {
    if (KernelSeek(file, static_cast<int32_t>(offset), KERNEL_SEEK_SET) !=
        static_cast<int32_t>(offset)) {
        *got = 0;
        return false;
    }
    *got = KernelRead(file, buffer, count);
    return *got == static_cast<int32_t>(count);
}

// One line a record, walked by the module's own record reader, so that the listing stops where
// decoding would and says why.
class RecordLister {
  public:
    RecordLister(const std::string& path, int32_t file, const FlicHeader& header)
        : path_(path), header_(header) {
        ready_ = reader_.Begin(file) == RESULT_SUCCESS;
    }

    // Lists every record; false once a truncation or a broken size has been reported.
    bool List() {
        if (!ready_) {
            Fail(path_, "cannot find the length of the file");
            return false;
        }
        const uint64_t first = FirstFrameOffset(header_);
        if (first > reader_.fileLength()) {
            Fail(path_, "truncated: the first frame should start at offset " +
                            std::to_string(first) + ", but the file has only " +
                            std::to_string(reader_.fileLength()) + " bytes");
            return false;
        }
        ListRecordsInFront(first);
        if (sound_) return ListWithSound(first);
        FrameRecords records(header_, reader_);
        if (records.Begin() != RESULT_SUCCESS) {
            Fail(path_, "no room for the frame table");
            return false;
        }
        for (uint32_t index = 0; index <= header_.frames; ++index) {
            const bool closing = index == header_.frames;
            if (closing && records.offset() >= reader_.fileLength()) {
                Heading();
                std::printf("%6s  %7s  %10" PRIu64 "  (no closing frame: the file ends here)\n",
                            "-", "-", records.offset());
                return true;
            }
            if (!ListRecord(static_cast<int64_t>(index), &records)) return false;
        }
        return true;
    }

    // Sound records between the frames are listed as such and stepped over by their samples.
    void ListSound(bool sound) { sound_ = sound; }

  private:
    // The table's heading, printed with its first row: a file refused before any record is
    // read gets no empty table.
    void Heading() {
        if (headed_) return;
        headed_ = true;
        std::printf("\n%6s  %7s  %10s  %-7s %10s  %s\n", "record", "page", "offset", "type", "size",
                    "chunks");
    }

    // The pages and the closing frame with the sound records between them, one after another
    // as the lenient reader steps over them.
    bool ListWithSound(uint64_t offset) {
        const uint64_t length = reader_.fileLength();
        for (uint32_t index = 0; index <= header_.frames;) {
            FrameHeader head{};
            if (offset + kFrameHeaderSize <= length &&
                reader_.ReadAt(offset, &head, kFrameHeaderSize) == RESULT_SUCCESS &&
                head.type == SOUND_TYPE) {
                const uint64_t step = RecordStep(head);
                Heading();
                std::printf("%6s  %7s  %10" PRIu64 "  %-7s %10" PRIu64 "  %" PRIu32 " samples%s\n",
                            "-", "-", offset, "SOUND", step, head.size,
                            offset + step > length ? "  [the file ends inside it]" : "");
                if (offset + step > length) return true;
                offset += step;
                continue;
            }
            const bool closing = index == header_.frames;
            if (closing && offset >= length) {
                Heading();
                std::printf("%6s  %7s  %10" PRIu64 "  (no closing frame: the file ends here)\n",
                            "-", "-", offset);
                return true;
            }
            const WalkedRecord walked = WalkRecord(reader_, offset);
            if (!Listed(static_cast<int64_t>(index), offset, walked)) return false;
            offset += walked.header.size;
            ++index;
        }
        return true;
    }

    // Records between the file header and the first frame (a prefix record, say). Only whole
    // records that end by the first frame are listed; anything else is shown as a gap.
    void ListRecordsInFront(uint64_t first) {
        uint64_t offset = kFlicHeaderSize;
        while (offset < first) {
            const WalkedRecord walked = WalkRecord(reader_, offset);
            if (walked.headerBytes < kFrameHeaderSize || walked.header.size < kFrameHeaderSize ||
                offset + walked.header.size > first) {
                break;
            }
            PrintRecord(-1, walked);
            std::printf("\n");
            offset += walked.header.size;
        }
        if (offset < first) {
            Heading();
            std::printf("%6s  %7s  %10" PRIu64 "  %-7s %10" PRIu64
                        "  [bytes in front of the first frame]\n",
                        "-", "-", offset, "gap", first - offset);
        }
    }

    void PrintRecord(int64_t index, const WalkedRecord& walked) {
        const bool closing = index == static_cast<int64_t>(header_.frames);
        const std::string indexText = index < 0 ? "-" : std::to_string(index);
        const std::string pageText =
            index < 0 ? "-" : (closing ? "closing" : std::to_string(index + 1));
        Heading();
        std::printf("%6s  %7s  %10" PRIu64 "  %-7s %10" PRIu32 "  ", indexText.c_str(),
                    pageText.c_str(), walked.offset, RecordTypeName(walked.header.type).c_str(),
                    walked.header.size);
        if (walked.header.type != FRAME_TYPE) {
            std::printf("%u chunks, not listed", walked.header.chunks);
            return;
        }
        if (walked.header.chunks == 0) std::printf("(none)");
        const std::vector<ChunkSpan> chunks = WalkedChunks(reader_, walked);
        for (size_t c = 0; c < chunks.size(); ++c) {
            const ChunkSpan& chunk = chunks[c];
            std::printf("%s%s %" PRIu32, c ? ", " : "", ChunkTypeName(chunk.header.type).c_str(),
                        chunk.header.size);
        }
        if (walked.paddingCut) std::printf("  [the file ends inside its padding]");
    }

    // One line for the record that `records` gives next.
    bool ListRecord(int64_t index, FrameRecords* records) {
        const uint64_t offset = records->offset();
        return Listed(index, offset, records->Next());
    }

    // One line for `walked`, record `index`; false once a fault has been reported.
    bool Listed(int64_t index, uint64_t offset, const WalkedRecord& walked) {
        const bool closing = index == static_cast<int64_t>(header_.frames);
        const std::string which = closing ? "the closing frame"
                                          : "frame " + std::to_string(index) + " (page " +
                                                std::to_string(index + 1) + ")";
        if (walked.headerBytes < kFrameHeaderSize) {
            Fail(path_, "truncated: " + which + " at offset " + std::to_string(offset) + " " +
                            RecordProblem(walked));
            return false;
        }
        PrintRecord(index, walked);
        std::printf("\n");
        if (!walked.ok()) {
            std::fflush(stdout);
            Fail(path_, std::string(walked.truncated ? "truncated: " : "") + which + " at offset " +
                            std::to_string(offset) + ": " + RecordProblem(walked));
            return false;
        }
        return true;
    }

    const std::string& path_;
    bool headed_ = false;
    const FlicHeader& header_;
    RecordReader reader_;
    bool ready_ = false;
    bool sound_ = false;
};

// The facts and records of one file (`shown` as named on the command line). With `json` only
// the facts, as one JSON object put in `json`. `shownBefore`: a file was shown before, from which
// this one's listing is set apart by a blank line; set once this one is.
int InfoOfFile(const FilterModule& module, const std::string& shown, std::string* json,
               bool* shownBefore, ReadMode mode) {
    std::string path;
    std::string error;
    if (!InputFile(shown, &path, &error)) return Fail(shown, error);
    PageReader reader(module, mode);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS && (r == RESULT_OPEN_FAILED || json != nullptr)) {
        return FailModule(path, "cannot read", r);
    }
    // Nothing is printed about a file that is no FLIC file at all.
    FlicHeader header{};
    int32_t got = 0;
    const bool headerRead = ReadAt(reader.file(), 0, &header, kFlicHeaderSize, &got);
    const bool flic = headerRead && (header.type == FLIC_TYPE_FLC || header.type == FLIC_TYPE_FLI ||
                                     header.type == FLIC_TYPE_DTA);
    if (r != RESULT_SUCCESS && !flic) {
        return FailModule(path, "the module does not accept the file", r);
    }

    bool failed = false;
    if (r == RESULT_SUCCESS) {
        std::string problem;
        const FileFacts facts = GatherFacts(module, &reader, path, &problem);
        if (json != nullptr) {
            *json = FactsJson(facts);
            if (!problem.empty()) return Fail(path, problem);
            return kExitOk;
        }
        std::printf("%sfile         %s\n", *shownBefore ? "\n" : "", ShownName(path).c_str());
        *shownBefore = true;
        PrintFacts(facts);
        if (!problem.empty()) {
            std::fflush(stdout);
            Fail(path, problem);
            failed = true;
        }
    } else {
        std::printf("%sfile         %s\n", *shownBefore ? "\n" : "", ShownName(path).c_str());
        *shownBefore = true;
        std::fflush(stdout);
        FailModule(path, "the module does not accept the file", r);
        failed = true;
    }
    std::fflush(stdout);

    if (!headerRead) {
        return Fail(path, "truncated: the file header has only " +
                              std::to_string(got < 0 ? 0 : got) + " of its 128 bytes");
    }
    if (!flic) return Fail(path, "not a FLIC file: no records listed");
    RecordLister lister(path, reader.file(), header);
    lister.ListSound(reader.lenient() != nullptr && reader.lenient()->steppedOverSound());
    const bool listed = lister.List();
    std::fflush(stdout);
    return failed || !listed ? kExitFailure : kExitOk;
}

}  // namespace

int RunInfo(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"json", false}, kStrictOption}, &parsed, &error)) {
        return UsageError("info", error);
    }
    if (parsed.positional.empty()) return UsageError("info", "expected FILE...");
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);

    const bool json = parsed.Has("json");
    const bool several = parsed.positional.size() > 1;
    int status = kExitOk;
    std::vector<std::string> objects;
    bool shown = false;
    for (size_t i = 0; i < parsed.positional.size(); ++i) {
        std::string object;
        status = std::max(status, InfoOfFile(*module, parsed.positional[i],
                                             json ? &object : nullptr, &shown, ReadModeOf(parsed)));
        if (!object.empty()) objects.push_back(object);
    }
    if (json && several) {
        // The files that could be read, in order; the others are named on standard error.
        std::printf("[");
        for (size_t i = 0; i < objects.size(); ++i) {
            std::printf("%s\n%s", i ? "," : "", objects[i].c_str());
        }
        std::printf("\n]\n");
    } else if (json && !objects.empty()) {
        std::printf("%s\n", objects[0].c_str());
    }
    std::fflush(stdout);
    return status;
}
