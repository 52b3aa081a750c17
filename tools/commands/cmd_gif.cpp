// flic gif: the pages as an animated GIF, as small as its frames allow, playing the file's
// own running time. The pages are decoded and planned in order on one thread (each frame is what
// changed since the one before); the frames are compressed on several and written in order.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/base/file_reasons.h"
#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/jobs_option.h"
#include "tools/commands/ordered_pipeline.h"
#include "tools/commands/page_outputs.h"
#include "tools/commands/read_mode.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/page_range.h"
#include "tools/hosting/page_reader.h"
#include "tools/hosting/repeated_pages.h"
#include "tools/images/gif_write.h"
#include "tools/images/transparency.h"

namespace {

// "4 or 5 hundredths of a second", "7 hundredths of a second each".
std::string DelaysText(const std::vector<uint16_t>& delays) {
    uint16_t low = UINT16_MAX, high = 0;
    for (const uint16_t d : delays) {
        low = std::min(low, d);
        high = std::max(high, d);
    }
    if (low == high) return std::to_string(low) + " hundredths of a second each";
    return std::to_string(low) + " to " + std::to_string(high) + " hundredths of a second";
}

// "12.34 s".
std::string HundredthsText(uint64_t hundredths) {
    char seconds[48];
    std::snprintf(seconds, sizeof(seconds), "%llu.%02llu s",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return seconds;
}

// A page decoded and planned: the frame it ended, when it ended one.
struct GifStep {
    GifFrameJob job;
    bool ready = false;
};

}  // namespace

int RunGif(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(
            args,
            {{"pages", true}, {"loop", true}, {"transparent", true}, {"jobs", true}, kStrictOption},
            &parsed, &error)) {
        return UsageError("gif", error);
    }
    if (parsed.positional.size() != 2) return UsageError("gif", "expected FILE and OUT.gif");
    PageRange range;
    int clearIndex = kNoTransparentIndex;
    int jobs = 1;
    int status = kExitOk;
    if (!ParsePageOutputOptions("gif", parsed, &range, &clearIndex, &jobs, &status)) {
        return status;
    }
    int64_t plays = 0;
    if (!ParseLoopOption("gif", parsed, 65536, &plays, &status)) return status;
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput("gif", out, parsed.positional[0], OutputFormat::kGif)) {
        return kExitFailure;
    }
    std::string path;
    const FilterModule* module = nullptr;
    const int found = InputAndModule(parsed.positional[0], &path, &module);
    if (found != kExitOk) return found;
    // Pages that repeat the one before are neither loaded nor compared: they add their time.
    RepeatedPages repeated;
    repeated.Learn(path);
    auto repeats = [&](int64_t k) { return k > 0 && repeated.Repeats(range.first + k); };
    // The colour tables hold only the colours the pages show, so they are gathered first.
    GifColourSet colours;
    // One picture loaded again page after page: its rows say what each step changed, so that
    // both passes look only at those.
    LoadedPicture picture;
    {
        PageReader reader(*module, ReadModeOf(parsed));
        const int opened = OpenPageRange(reader, path, &range);
        if (opened != kExitOk) return opened;
        if (!TransparentIndexApplies(reader, path, clearIndex)) return kExitFailure;
        reader.GiveIndexedPages();
        const int64_t pages = range.last - range.first + 1;
        // A frame in flight holds its rectangle of the page, where the screen shows it already,
        // and the encoder's trials of it.
        jobs = JobsForPages(jobs, 9 * uint64_t{static_cast<uint32_t>(reader.info().width)} *
                                      static_cast<uint32_t>(reader.info().height));
        Progress progress("gif: colours", pages);
        for (int64_t k = 0; k < pages; ++k) {
            // A repeated page is the picture already counted.
            if (!repeats(k)) {
                const int loaded = LoadPageOrFail(reader, path, range.first + k, &picture);
                if (loaded != kExitOk) return loaded;
                colours.Add(picture.pixels, picture.paletteRgb, &picture.changedRows, clearIndex);
            }
            progress.Update(k + 1);
        }
    }
    // The colour set's copy of the last page is not needed while the frames are made.
    const std::vector<uint32_t> globalColours = colours.GlobalColours();
    colours = GifColourSet{};
    picture = LoadedPicture{};
    PageReader reader(*module, ReadModeOf(parsed));
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;
    reader.GiveIndexedPages();

    GifWriter gif;
    const int64_t pages = range.last - range.first + 1;
    Progress progress("gif", pages);
    FrameDelay speed;
    // One step a page and one more for the last frame, which no page after it ends.
    const int ended = RunOrderedPipeline<GifStep, std::optional<GifFrameBytes>>(
        jobs, pages + 1,
        [&](int64_t k, GifStep* step) {
            if (k == pages) {
                gif.PlanLast(&step->job, &step->ready);
                return kExitOk;
            }
            if (repeats(k)) {
                gif.PlanRepeat(static_cast<uint32_t>(std::min<uint64_t>(
                    ElapsedTime(speed, static_cast<uint64_t>(k + 1), kGifTicksPerSecond),
                    UINT32_MAX)));
                return kExitOk;
            }
            const int loaded = LoadPageOrFail(reader, path, range.first + k, &picture);
            if (loaded != kExitOk) return loaded;
            if (k == 0) {
                speed = ReadFileDelay(path, picture.delay);
                std::string failure;
                if (!gif.Open(out, picture.width, picture.height, globalColours, plays, &failure)) {
                    return Fail(out, failure);
                }
            }
            // Each frame ends at the file's own running time, so rounding never adds up.
            const uint64_t end =
                ElapsedTime(speed, static_cast<uint64_t>(k + 1), kGifTicksPerSecond);
            gif.Plan(picture.pixels, picture.paletteRgb, &picture.changedRows, clearIndex,
                     static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX)), &step->job,
                     &step->ready);
            return kExitOk;
        },
        [&gif](GifStep& step) {
            std::optional<GifFrameBytes> frame;
            if (step.ready) frame.emplace(gif.Encode(step.job));
            return frame;
        },
        [&](int64_t k, std::optional<GifFrameBytes>& frame) {
            std::string failure;
            if (frame && !gif.WriteFrame(*frame, &failure)) return Fail(out, failure);
            progress.Update(std::min(k + 1, pages));
            return kExitOk;
        });
    if (ended != kExitOk) return ended;
    std::string failure;
    if (!gif.Close(&failure)) return Fail(out, failure);
    const int frames = gif.frames();
    uint64_t total = 0;
    int64_t longest = 0;  // frames at the longest delay a GIF holds
    for (const uint16_t d : gif.delays()) {
        total += d;
        if (d == UINT16_MAX) ++longest;
    }
    // A frame's delay is a 16-bit count of hundredths: a longer frame is cut to 655.35 s.
    const uint64_t fileTime = ElapsedTime(speed, static_cast<uint64_t>(pages), kGifTicksPerSecond);
    if (total < fileTime) {
        Note(std::to_string(longest) + " frame" + (longest == 1 ? "" : "s") + " of " +
             ShownOutput(out) + " show for 655.35 s, the longest a GIF frame holds, " +
             "where the file shows " + (longest == 1 ? "it" : "them") + " longer (" +
             HundredthsText(total) + " in all where the file takes " + HundredthsText(fileTime) +
             ")");
    }
    std::string summary = ShownName(path) + ": wrote " + std::to_string(frames) + " frame" +
                          (frames == 1 ? "" : "s") + " to " + ShownOutput(out);
    if (frames < pages) {
        summary += " (" + std::to_string(pages) +
                   " pages; repeated pages add their time to the frame before)";
    }
    summary += ", " + DelaysText(gif.delays()) + ", " + HundredthsText(total) + " in all, ";
    summary += plays == 0 ? std::string("looping")
                          : "played " + std::to_string(plays) + " time" + (plays == 1 ? "" : "s");
    Summary(summary);
    return kExitOk;
}
