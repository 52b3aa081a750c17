// flic check: the file probed through the module, then walked and decoded once, frame by frame,
// with the format core's reader and decoders (those the module loads pages with), reporting what
// they passed over: payloads that run past their row or the picture, records the reader refuses,
// missing records; and the first page that does not decode.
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

// The first page that did not decode, and the code its load gives.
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

    uint64_t offset = FirstFrameOffset(header);
    bool decodable = true;  // every record before this one decoded
    for (uint32_t frame = 0; frame <= header.frames; ++frame) {
        const bool closing = frame == header.frames;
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
        const WalkedRecord walked = WalkRecord(reader, offset);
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
        offset += walked.header.size;
    }
    *damaged = report.count();
    return RESULT_SUCCESS;
}

}  // namespace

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
    const auto start = std::chrono::steady_clock::now();
    PageReader reader(*module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    const int32_t total = reader.info().totalPages;
    uint32_t damaged = 0;
    PageFailure failure;
    const Result walked = CheckFrames(path, reader.file(), &damaged, &failure);
    if (walked != RESULT_SUCCESS) return FailResult(path, "cannot be decoded", walked);
    if (failure.page != 0) {
        std::fflush(stdout);
        return FailResult(path,
                          "page " + std::to_string(failure.page) + " of " + std::to_string(total) +
                              " does not decode",
                          failure.code);
    }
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
        const double rate = seconds.count() > 0 ? total / seconds.count() : 0.0;
        std::printf("%s: %.1f pages per second (%.3f s)\n", path.c_str(), rate, seconds.count());
    }
    return kExitOk;
}
