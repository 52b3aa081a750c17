// flic check: every page decoded through the module; then the file walked and decoded again with
// the module's own reader and decoders, reporting what they passed over: payloads that run past
// their row or the picture, records the reader refuses, missing records.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "container/file_io.h"
#include "container/record_reader.h"
#include "decode/frames.h"
#include "host/owners.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/page_reader.h"
#include "tools/record_walk.h"
#include "tools/report.h"

namespace {

// Gives "1 row" but "0 rows" and "3 rows".
std::string Plural(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Prints one line for each damaged chunk and counts them.
class DamageReport : public DamageSink {
  public:
    // Path and header are held by reference, so both must outlive the report.
    DamageReport(const std::string& path, const FlicHeader& header)
        : path_(path), header_(header) {}

    // Called back from DecodeRecordAt while a record decodes. One chunk can have both kinds of
    // damage; they are joined by "and" into one line and count as one problem.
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
        // With 27 frames in the header, index 26 prints as page 27 and index 27 as the closing
        // frame.
        const std::string page = frame < header_.frames ? "page " + std::to_string(frame + 1)
                                                        : std::string("closing frame");
        std::printf("%s: damaged: %s, offset %" PRIu64 ": %s\n", path_.c_str(), page.c_str(),
                    offset, what.c_str());
        ++count_;
    }
    // Notes are not damage: --quiet leaves only the damage and the verdict.
    void Note(const std::string& what) {
        if (Quiet()) return;
        std::printf("%s: note: %s\n", path_.c_str(), what.c_str());
    }

    uint32_t count() const { return count_; }

  private:
    const std::string& path_;
    const FlicHeader& header_;
    uint32_t count_ = 0;
};

// Walks every record with the reader and decodes each one on a canvas of the file's picture.
// Returns false when the file could not be looked at (the module pass says why).
bool ReportDamage(const std::string& path, uint32_t* damaged) {
    *damaged = 0;
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return false;
    FlicHeader header{};
    if (ReadFileHeader(file.get(), &header) != RESULT_SUCCESS) {
        return false;
    }
    RecordReader reader;
    if (reader.Begin(file.get()) != RESULT_SUCCESS) return false;
    DamageReport report(path, header);
    ScratchState state;
    // One canvas serves the whole walk, because a delta record changes only parts of the picture
    // that the records before it left behind.
    if (state.SetUpCanvas(header.width, header.height) != RESULT_SUCCESS) return false;

    uint64_t offset = FirstFrameOffset(header);
    // Once a record fails, the canvas no longer holds what the next delta builds on. Decoding
    // stops there, so one failure does not bring a string of follow-up errors, while the walk goes
    // on checking the structure of the later records.
    bool decodable = true;  // every record before this one decoded
    // Runs one step past the last page, for the closing frame.
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        const bool closing = frame == header.frames;
        // A missing closing frame is only a note, as all pages are there. If the header counts 10
        // frames and the file ends after 7 records, frame is 7 here and the damage is reported for
        // page 8.
        if (offset >= reader.fileLength()) {
            if (closing) {
                report.Note("no closing frame: the file ends behind the last page");
            } else {
                report.Damaged(frame, offset,
                               "the file ends after " + Plural(frame, "record", "records") +
                                   " of the " + std::to_string(header.frames) +
                                   " frames its header counts");
            }
            break;
        }
        // The next offset comes from this record's size, so a record that cannot be walked ends
        // the loop: there is no reliable place to go on from.
        const WalkedRecord walked = WalkRecord(reader, offset);
        if (!walked.problem.empty()) {
            // A problem that starts with "chunk" already names its subject; the others get "record
            // " in front.
            const bool aboutAChunk = walked.problem.rfind("chunk", 0) == 0;
            report.Damaged(frame, offset, (aboutAChunk ? "" : "record ") + walked.problem);
            break;
        }
        if (walked.paddingCut) report.Note("the file ends inside the padding of its last record");
        if (decodable) {
            // The report is passed as the sink, so damage the decoder passes over is counted even
            // when the result is a success.
            const Result r =
                DecodeRecordAt(header, file.get(), state.get(), frame, offset, &report);
            if (r != RESULT_SUCCESS) {
                report.Damaged(frame, offset,
                               std::string("does not decode: ") + ResultText(r) + " (code " +
                                   std::to_string(r) + ")");
                decodable = false;
            }
        }
        offset += walked.header.size;
    }
    *damaged = report.count();
    return true;
}

}  // namespace

// The module decides whether the pages decode. The walk in ReportDamage then looks for what the
// module passed over, so a file can decode in full and still fail the check.
int RunCheck(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"time", false}}, &parsed, &error)) {
        return UsageError("check", error);
    }
    if (parsed.positional.size() != 1) return UsageError("check", "expected one FILE");
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    // The time covers opening the file, loading the pages and the damage walk, but not loading the
    // module.
    const auto start = std::chrono::steady_clock::now();
    PageReader reader(*module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    const int32_t total = reader.info().totalPages;
    for (int32_t page = 1; page <= total; ++page) {
        LoadedPicture picture;
        const Result loaded = reader.Load(page, &picture);
        if (loaded == RESULT_SUCCESS) continue;
        // The first page that fails ends the check. The walk is run here for the lines it prints;
        // the exit status is a failure whatever it counts.
        uint32_t damaged = 0;
        ReportDamage(path, &damaged);
        // The damage lines go to buffered standard output and the verdict to standard error.
        // Flushing first keeps them in order when both end up in the same place.
        std::fflush(stdout);
        const std::string what = "page " + std::to_string(page) + " of " + std::to_string(total);
        // The reader's own description of the problem is preferred to the general words for the
        // result code.
        if (!reader.problem().empty()) return Fail(path, what + ": " + reader.problem());
        return FailResult(path, what + " does not decode", loaded);
    }
    uint32_t damaged = 0;
    ReportDamage(path, &damaged);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (damaged != 0) {
        std::fflush(stdout);
        return Fail(path, "damaged: " + Plural(damaged, "problem", "problems") +
                              " passed over; every one of the " + std::to_string(total) +
                              " pages decodes");
    }
    std::printf("%s: ok, %d page%s of %d x %d decoded\n", path.c_str(), total,
                total == 1 ? "" : "s", reader.info().width, reader.info().height);
    if (parsed.Has("time")) {
        // Guards the division in case the clock shows no time passed.
        const double rate = seconds.count() > 0 ? total / seconds.count() : 0.0;
        std::printf("%s: %.1f pages per second (%.3f s)\n", path.c_str(), rate, seconds.count());
    }
    return kExitOk;
}
