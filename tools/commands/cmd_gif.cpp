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
#include "tools/commands/ordered_pipeline.h"
#include "tools/commands/page_outputs.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/page_range.h"
#include "tools/hosting/page_reader.h"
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

// A page decoded, with the page before it, for the count of the colours it changes.
struct ColourStep {
    LoadedPicture page;
    LoadedPicture previous;
    bool first = false;
};

// A page decoded and planned: the frame it ended, when it ended one.
struct GifStep {
    GifFrameJob job;
    bool ready = false;
};

}  // namespace

int RunGif(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"pages", true}, {"loop", true}, {"transparent", true}, {"jobs", true}},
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
    // The colour tables hold only the colours the pages show, so they are gathered first.
    GifColourSet colours;
    {
        PageReader reader(*module);
        const int opened = OpenPageRange(reader, path, &range);
        if (opened != kExitOk) return opened;
        const int64_t pages = range.last - range.first + 1;
        Progress progress("gif: colours", pages);
        LoadedPicture previous;
        const int counted = RunOrderedPipeline<ColourStep, GifColourSet::PageCount>(
            jobs, pages,
            [&](int64_t k, ColourStep* step) {
                const int loaded = LoadPageOrFail(reader, path, range.first + k, &step->page);
                if (loaded != kExitOk) return loaded;
                step->first = k == 0;
                if (k != 0) step->previous = previous;
                previous = step->page;
                return kExitOk;
            },
            [clearIndex](ColourStep& step) {
                return GifColourSet::Count(step.page.pixels, step.page.paletteRgb,
                                           step.first ? nullptr : &step.previous.pixels,
                                           step.first ? nullptr : &step.previous.paletteRgb,
                                           clearIndex);
            },
            [&](int64_t k, GifColourSet::PageCount& count) {
                colours.Add(count);
                progress.Update(k + 1);
                return kExitOk;
            });
        if (counted != kExitOk) return counted;
    }
    PageReader reader(*module);
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;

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
            LoadedPicture picture;
            const int loaded = LoadPageOrFail(reader, path, range.first + k, &picture);
            if (loaded != kExitOk) return loaded;
            if (k == 0) {
                speed = ReadFileDelay(path, picture.delay);
                std::string failure;
                if (!gif.Open(out, picture.width, picture.height, colours.GlobalColours(), plays,
                              &failure)) {
                    return Fail(out, failure);
                }
            }
            // Each frame ends at the file's own running time, so rounding never adds up.
            const uint64_t end =
                ElapsedTime(speed, static_cast<uint64_t>(k + 1), kGifTicksPerSecond);
            gif.Plan(picture.pixels, picture.paletteRgb, clearIndex,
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
    for (const uint16_t d : gif.delays()) total += d;
    std::string summary = ShownName(path) + ": wrote " + std::to_string(frames) + " frame" +
                          (frames == 1 ? "" : "s") + " to " + ShownOutput(out);
    if (frames < pages) {
        summary += " (" + std::to_string(pages) +
                   " pages; repeated pages add their time to the frame before)";
    }
    char seconds[48];
    std::snprintf(seconds, sizeof(seconds), "%llu.%02llu s in all, ",
                  static_cast<unsigned long long>(total / 100),
                  static_cast<unsigned long long>(total % 100));
    summary += ", " + DelaysText(gif.delays()) + ", " + seconds;
    summary += plays == 0 ? std::string("looping")
                          : "played " + std::to_string(plays) + " time" + (plays == 1 ? "" : "s");
    Summary(summary);
    return kExitOk;
}
