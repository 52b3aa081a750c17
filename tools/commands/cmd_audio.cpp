// flic audio: the sound that X-COM's animations carry between their frames (8-bit unsigned
// samples, one channel, 22050 a second), every sound record in file order, written as a WAV
// file.
#include <cinttypes>
#include <string>
#include <vector>

#include "container/file_io.h"
#include "container/owners.h"
#include "container/sound_records.h"
#include "container/validate.h"
#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/files/file_lock.h"
#include "tools/files/input_copies.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/sound/wav_write.h"

namespace {

// Copies each sound record's samples into the WAV file.
class SamplesToWav : public SoundSink {
  public:
    // Both the reader and the WAV writer are borrowed and must outlive this object.
    SamplesToWav(const RecordReader& reader, WavWriter* wav) : reader_(reader), wav_(wav) {}
    // The two ways to fail stay distinguishable: a failed read returns the reader's own code and
    // leaves error_ alone, while a failed write returns RESULT_WRITE_FAILED and has its text in
    // error_.
    Result Samples(uint64_t offset, uint32_t count) override {
        // The buffer is a member so that its memory can be reused from one call to the next.
        buffer_.resize(count);
        const Result r = reader_.ReadAt(offset, buffer_.data(), count);
        if (r != RESULT_SUCCESS) return r;
        if (!wav_->Write(buffer_.data(), count, &error_)) return RESULT_WRITE_FAILED;
        return RESULT_SUCCESS;
    }
    const std::string& error() const { return error_; }

  private:
    const RecordReader& reader_;
    WavWriter* wav_;
    std::vector<uint8_t> buffer_;
    std::string error_;
};

// The file's sound, or a failure said.
int OpenSound(const std::string& path, OpenFile* file, FlicHeader* header, RecordReader* reader,
              SoundSummary* summary) {
    if (!file->ok()) return FailModule(path, "cannot read", RESULT_OPEN_FAILED);
    // Each step runs only if the one before it succeeded, so `r` ends up holding the first
    // failure.
    Result r = ReadFileHeader(file->get(), header);
    if (r == RESULT_SUCCESS) r = ValidateHeader(*header, nullptr, VALIDATE_ONLY);
    if (r == RESULT_SUCCESS) r = reader->Begin(file->get());
    // Without a sink the walk only fills the summary; no samples are copied yet.
    if (r == RESULT_SUCCESS) r = WalkSound(*reader, *header, nullptr, summary);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    if (summary->records == 0) return Fail(path, "holds no sound records");
    return kExitOk;
}

}  // namespace

// Walks the sound twice: OpenSound counts the records and samples, then a second walk copies them.
// A file that cannot be read or holds no sound is therefore turned down before any output is
// begun.
int RunAudio(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("audio", error);
    if (parsed.positional.size() != 2) return UsageError("audio", "expected FILE and OUT.wav");
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput("audio", out, parsed.positional[0], OutputFormat::kWav)) {
        return kExitFailure;
    }
    std::string path;
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    FlicHeader header{};
    RecordReader reader;
    SoundSummary summary;
    const int opened = OpenSound(path, &file, &header, &reader, &summary);
    if (opened != kExitOk) return opened;

    StagedFile staged;
    if (!staged.BeginNew(out, &error)) return Fail(out, error);
    {
        // The block ends the writer's life before the commit, and Close is checked inside it, so
        // an output that could not be finished is never committed.
        WavWriter wav;
        if (!wav.Open(staged.path(), kSoundSampleRate, &error)) return Fail(out, error);
        SamplesToWav copy(reader, &wav);
        // The walk needs a summary to fill, but the figures reported below come from the first
        // walk.
        SoundSummary again;
        const Result r = WalkSound(reader, header, &copy, &again);
        if (r != RESULT_SUCCESS) {
            // A text in copy.error() means that writing failed, so OUT is blamed; otherwise the
            // fault lies with the input.
            if (!copy.error().empty()) return Fail(out, copy.error());
            return FailModule(path, "cannot read its sound", r);
        }
        if (!wav.Close(&error)) return Fail(out, error);
    }
    // Declared at function level so that it is still in scope while Commit replaces OUT.
    FileLock replaced;
    if (!LockReplacedOutput(out, &replaced, &error)) return Fail(out, error);
    if (!staged.Commit(&error)) return Fail(out, error);
    char seconds[32];
    // The cast keeps the fraction: 11025 samples at 22050 a second give "0.50 s", where integer
    // division would give 0.
    std::snprintf(seconds, sizeof(seconds), "%.2f s",
                  static_cast<double>(summary.samples) / kSoundSampleRate);
    Summary(ShownName(path) + ": wrote " + std::to_string(summary.samples) + " samples (" +
            seconds + " at " + std::to_string(kSoundSampleRate) + " Hz, 8 bits, mono) from " +
            std::to_string(summary.records) + " sound record" + (summary.records == 1 ? "" : "s") +
            " to " + ShownOutput(out));
    return kExitOk;
}
