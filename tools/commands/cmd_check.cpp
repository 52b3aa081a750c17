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
#include "container/sound_records.h"
#include "decode/damage_walk.h"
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

// Puts each entry of the damage walk on a line of its own and counts them; notes are not
// damage: --quiet leaves only the damage and the verdict.
class DamageReport : public DamageWalkSink {
  public:
    DamageReport(const std::string& path, const FlicHeader& header)
        : path_(path), header_(header) {}

    void Damaged(const DamageEntry& entry) override {
        switch (entry.kind) {
            case DamageKind::kChunkPayload:
                Line(entry.frame, entry.offset, ChunkText(*entry.chunk, entry.chunkDamage));
                break;
            case DamageKind::kBadRecord:
                Line(entry.frame, entry.offset,
                     (entry.record->aboutAChunk() ? "" : "record ") + RecordProblem(*entry.record));
                break;
            case DamageKind::kMissingRecords:
                Line(entry.frame, entry.offset,
                     "the file ends after " + Plural(entry.count, "record", "records") +
                         " of the " + std::to_string(header_.frames) + " frames its header counts");
                break;
            case DamageKind::kUndecodable:
                Line(entry.frame, entry.offset,
                     std::string("does not decode: ") + ResultText(entry.code) + " (code " +
                         std::to_string(entry.code) + ")");
                break;
        }
    }

    void Noted(WalkNote note, uint64_t offset, uint32_t /*size*/) override {
        switch (note) {
            case WalkNote::kNoClosingFrame:
                Note("no closing frame: the file ends behind the last page");
                break;
            case WalkNote::kPaddingCut:
                Note("the file ends inside the padding of its last record");
                break;
            case WalkNote::kAfterClosing:
                afterClosing_.push_back(offset);
                break;
        }
    }

    // The records behind the closing frame, in one note once the walk has found them all.
    void NoteRecordsAfterClosing() {
        if (afterClosing_.empty()) return;
        std::string where;
        for (size_t i = 0; i < afterClosing_.size(); ++i) {
            where += (i ? ", " : "") + std::to_string(afterClosing_[i]);
        }
        const auto count = static_cast<uint32_t>(afterClosing_.size());
        Note(Plural(count, "record stands", "records stand") +
             " after the closing frame, at offset" + (count == 1 ? " " : "s ") + where +
             ": no page shows " + (count == 1 ? "it" : "them") +
             " (a player that reads on may show them as more frames)");
    }

    uint32_t count() const { return count_; }

    void Note(const std::string& what) {
        if (Quiet()) return;
        ClearProgress();
        std::fprintf(stderr, "%s: note: %s\n", ShownName(path_).c_str(), what.c_str());
    }

  private:
    static std::string ChunkText(const ChunkSpan& chunk, const ChunkDamage& damage) {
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
        return ChunkTypeName(chunk.header.type) + " payload " + what;
    }

    // `frame` is 0-based; the closing frame has the index `frames`.
    void Line(uint32_t frame, uint64_t offset, const std::string& what) {
        const std::string page = frame < header_.frames ? "page " + std::to_string(frame + 1)
                                                        : std::string("closing frame");
        ClearProgress();
        std::fprintf(stderr, "%s: damaged: %s, offset %" PRIu64 ": %s\n", ShownName(path_).c_str(),
                     page.c_str(), offset, what.c_str());
        ++count_;
    }

    const std::string& path_;
    const FlicHeader& header_;
    uint32_t count_ = 0;
    std::vector<uint64_t> afterClosing_;
};

// Walks every record and decodes each one on a canvas of the file's picture, in one pass: the
// pages in order, the closing frame last. A result other than success says why the pass could
// not be made at all.
Result CheckFrames(const std::string& path, int32_t file, uint32_t* damaged, WalkVerdict* failure) {
    *damaged = 0;
    FlicHeader header{};
    Result r = ReadFileHeader(file, &header);
    if (r != RESULT_SUCCESS) return r;
    DamageReport report(path, header);
    // Sound records are records to the module, which takes each one as a frame of its size: what
    // follows is said to be damaged, and a note says why.
    RecordReader records;
    SoundSummary sound;
    if (records.Begin(file) == RESULT_SUCCESS &&
        WalkSound(records, header, nullptr, &sound) == RESULT_SUCCESS && sound.records != 0) {
        report.Note(std::to_string(sound.records) + " sound record" +
                    (sound.records == 1 ? "" : "s") +
                    " between the frames, which the filter module reads as frames; the reading "
                    "commands step over them ('flic audio' writes the sound as a WAV file)");
    }
    r = WalkDamage(header, file, &report, failure);
    if (r != RESULT_SUCCESS) return r;
    report.NoteRecordsAfterClosing();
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

// A deep-colour file: every page decoded once, in order, by the deep replay.
int CheckDeepPages(PageReader& reader, const std::string& path, bool timed,
                   std::chrono::steady_clock::time_point start) {
    const int32_t total = reader.info().totalPages;
    LoadedPicture picture;
    for (int32_t page = 1; page <= total; ++page) {
        const Result r = reader.Load(page, &picture);
        if (r != RESULT_SUCCESS) {
            return FailResult(path,
                              "page " + std::to_string(page) + " of " + std::to_string(total) +
                                  " does not decode",
                              r);
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const std::string name = ShownName(path);
    Summary(name + ": ok, " + Plural(static_cast<uint32_t>(total), "page", "pages") + " of " +
            std::to_string(reader.info().width) + " x " + std::to_string(reader.info().height) +
            " in " + std::to_string(reader.info().bitsPerPixel) + "-bit colour decoded");
    if (timed) {
        const double rate = seconds.count() > 0 ? total / seconds.count() : 0.0;
        char text[96];
        std::snprintf(text, sizeof(text), ": %.1f pages per second (%.3f s)", rate,
                      seconds.count());
        Summary(name + text);
    }
    return kExitOk;
}

constexpr const char* kRepairHint =
    "'flic repair' writes every page that can be read into a clean file";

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
    if (reader.deep() != nullptr) return CheckDeepPages(reader, path, timed, start);
    uint32_t damaged = 0;
    WalkVerdict failure;
    const Result walked = CheckFrames(path, reader.file(), &damaged, &failure);
    reader.ThrowIfChanged();
    if (walked != RESULT_SUCCESS) return FailResult(path, "cannot be decoded", walked);
    if (failure.failedPage != 0) {
        return Fail(path, "page " + std::to_string(failure.failedPage) + " of " +
                              std::to_string(total) +
                              " does not decode: " + ResultText(failure.code) + " (code " +
                              std::to_string(failure.code) + "); " + kRepairHint);
    }
    NoteLeftoverCopies(path);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (damaged != 0) {
        return Fail(path, "damaged: " + Plural(damaged, "problem", "problems") +
                              " passed over; every one of the " + std::to_string(total) +
                              " pages decodes; " + kRepairHint);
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
