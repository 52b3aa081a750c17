// flic check: each file probed through the module, then walked and decoded once, frame by frame,
// with the format core's reader and decoders (those the module loads pages with), reporting what
// they passed over: payloads that run past their row or the picture, records the reader refuses,
// missing records, records behind the closing frame; and the first page that does not decode.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/file_io.h"
#include "container/owners.h"
#include "container/record_reader.h"
#include "decode/frames.h"
#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/files/input_copies.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/page_reader.h"
#include "tools/hosting/record_walk.h"

namespace {

std::string Plural(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Prints one line for each damaged chunk and counts them.
class DamageReport : public DamageSink {
  public:
    DamageReport(const std::string& path, const FlicHeader& header)
        : path_(path), header_(header) {}

    void ChunkDamaged(uint32_t frame, const ChunkSpan& chunk, const ChunkDamage& damage) override {
        std::string what;
        if (damage.rowsPastWidth != 0) {
            what = "runs past the row's end in " + Plural(damage.rowsPastWidth, "row", "rows") +
                   " (first row " + std::to_string(damage.firstRowPastWidth) + ")";
        }
        if (damage.linesPastPicture != 0) {
            if (!what.empty()) what += " and ";
            what += "has " + Plural(damage.linesPastPicture, "line", "lines") +
                    " below the picture (first row " + std::to_string(damage.firstLinePastPicture) +
                    ")";
        }
        Damaged(frame, chunk.offset, ChunkTypeName(chunk.header.type) + " payload " + what);
    }

    // `frame` is 0-based; the closing frame has the index `frames`.
    void Damaged(uint32_t frame, uint64_t offset, const std::string& what) {
        const std::string page = frame < header_.frames ? "page " + std::to_string(frame + 1)
                                                        : std::string("closing frame");
        ClearProgress();
        std::fprintf(stderr, "%s: damaged: %s, offset %" PRIu64 ": %s\n", ShownName(path_).c_str(),
                     page.c_str(), offset, what.c_str());
        ++count_;
    }
    // Notes are not damage: --quiet leaves only the damage and the verdict.
    void Note(const std::string& what) {
        if (Quiet()) return;
        ClearProgress();
        std::fprintf(stderr, "%s: note: %s\n", ShownName(path_).c_str(), what.c_str());
    }

    uint32_t count() const { return count_; }

  private:
    const std::string& path_;
    const FlicHeader& header_;
    uint32_t count_ = 0;
};

// Whole records standing behind the closing frame: no page of the file, though a player that
// reads on may show them as more frames.
void ReportRecordsAfterClosing(const RecordReader& reader, uint64_t offset, DamageReport* report) {
    std::vector<uint64_t> offsets;
    while (offset < reader.fileLength()) {
        const WalkedRecord walked = WalkRecord(reader, offset);
        if (walked.headerBytes < kFrameHeaderSize || walked.header.size < kFrameHeaderSize ||
            offset + walked.header.size > reader.fileLength()) {
            break;
        }
        offsets.push_back(offset);
        offset += walked.header.size;
    }
    if (offsets.empty()) return;
    std::string where;
    for (size_t i = 0; i < offsets.size(); ++i) {
        where += (i ? ", " : "") + std::to_string(offsets[i]);
    }
    const auto count = static_cast<uint32_t>(offsets.size());
    report->Note(Plural(count, "record stands", "records stand") +
                 " after the closing frame, at offset" + (count == 1 ? " " : "s ") + where +
                 ": no page shows " + (count == 1 ? "it" : "them") +
                 " (a player that reads on may show them as more frames)");
}

struct PageFailure {
    uint32_t page = 0;  // 0: every page decodes
    Result code = RESULT_SUCCESS;
};

// Walks every record with the reader and decodes each one on a canvas of the file's picture, in
// one pass: the pages in order, the closing frame last. A result other than success says why the
// pass could not be made at all.
Result CheckFrames(const std::string& path, int32_t file, uint32_t* damaged, PageFailure* failure) {
    *damaged = 0;
    FlicHeader header{};
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    DamageReport report(path, header);
    ScratchState state;
    r = state.SetUpCanvas(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    RecordDecoder decoder(header, state.get(), &report);
    r = decoder.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    const RecordReader& reader = decoder.reader();
    auto fail = [&](uint32_t frame, Result code) {
        if (failure->page == 0 && frame < header.frames) *failure = PageFailure{frame + 1, code};
    };

    FrameRecords records(header, reader);
    r = records.Begin();
    if (r != RESULT_SUCCESS) return r;
    bool decodable = true;  // every record before this one decoded
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        const bool closing = frame == header.frames;
        const uint64_t offset = records.offset();
        if (offset >= reader.fileLength()) {
            if (closing) {
                report.Note("no closing frame: the file ends behind the last page");
            } else {
                report.Damaged(frame, offset,
                               "the file ends after " + Plural(frame, "record", "records") +
                                   " of the " + std::to_string(header.frames) +
                                   " frames its header counts");
                RecordSpan missing;
                fail(frame, reader.ReadRecord(offset, &missing));
            }
            break;
        }
        const WalkedRecord walked = records.Next();
        if (!walked.problem.empty()) {
            const bool aboutAChunk = walked.problem.rfind("chunk", 0) == 0;
            report.Damaged(frame, offset, (aboutAChunk ? "" : "record ") + walked.problem);
            fail(frame, walked.result != RESULT_SUCCESS ? walked.result : RESULT_BAD_FORMAT);
            break;
        }
        if (walked.paddingCut) report.Note("the file ends inside the padding of its last record");
        if (decodable) {
            r = decoder.Decode(frame, offset, walked.header.size);
            if (r != RESULT_SUCCESS) {
                report.Damaged(frame, offset,
                               std::string("does not decode: ") + ResultText(r) + " (code " +
                                   std::to_string(r) + ")");
                fail(frame, r);
                decodable = false;
            }
        }
        if (closing) ReportRecordsAfterClosing(reader, records.offset(), &report);
    }
    *damaged = report.count();
    return RESULT_SUCCESS;
}

// A copy that a killed edit left beside the file is not part of it, but takes room.
void NoteLeftoverCopies(const std::string& path) {
    if (Quiet()) return;
    for (const std::string& leftover : LeftoverCopies(path)) {
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(leftover, ec);
        ClearProgress();
        std::fprintf(stderr,
                     "%s: note: %s (%ju bytes) is a copy left by an edit that did not finish; the "
                     "next edit removes it\n",
                     ShownName(path).c_str(), leftover.c_str(),
                     static_cast<uintmax_t>(ec ? 0 : bytes));
    }
}

}  // namespace

namespace {

// Checks one file (`shown` as named on the command line); the exit status for it.
int CheckFile(const FilterModule& module, const std::string& shown, bool timed) {
    std::string path;
    std::string error;
    if (!InputFile(shown, &path, &error)) return Fail(shown, error);
    const auto start = std::chrono::steady_clock::now();
    PageReader reader(module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    const int32_t total = reader.info().totalPages;
    uint32_t damaged = 0;
    PageFailure failure;
    const Result walked = CheckFrames(path, reader.file(), &damaged, &failure);
    reader.ThrowIfChanged();
    if (walked != RESULT_SUCCESS) return FailResult(path, "cannot be decoded", walked);
    if (failure.page != 0) {
        return FailResult(path,
                          "page " + std::to_string(failure.page) + " of " + std::to_string(total) +
                              " does not decode",
                          failure.code);
    }
    NoteLeftoverCopies(path);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (damaged != 0) {
        return Fail(path, "damaged: " + Plural(damaged, "problem", "problems") +
                              " passed over; every one of the " + std::to_string(total) +
                              " pages decodes");
    }
    const std::string name = ShownName(path);
    Summary(name + ": ok, " + Plural(static_cast<uint32_t>(total), "page", "pages") + " of " +
            std::to_string(reader.info().width) + " x " + std::to_string(reader.info().height) +
            " decoded");
    if (timed) {
        const double rate = seconds.count() > 0 ? total / seconds.count() : 0.0;
        char text[96];
        std::snprintf(text, sizeof(text), ": %.1f pages per second (%.3f s)", rate,
                      seconds.count());
        Summary(name + text);
    }
    return kExitOk;
}

}  // namespace

int RunCheck(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"time", false}}, &parsed, &error)) {
        return UsageError("check", error);
    }
    if (parsed.positional.empty()) return UsageError("check", "expected FILE...");
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    int status = kExitOk;
    for (const std::string& file : parsed.positional) {
        status = std::max(status, CheckFile(*module, file, parsed.Has("time")));
    }
    return status;
}
