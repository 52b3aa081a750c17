// flic webp: the pages as an animated WebP, lossless unless asked, each page for its own time
// in milliseconds. Pages are decoded in order and turned into the encoder's pictures on several
// threads; libwebp's animation encoder takes them in order on one, since it chooses each frame
// against the frames before it.
#include <cstdio>
#include <string>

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
#include "tools/images/transparency.h"
#include "tools/images/webp_write.h"

int RunWebp(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"pages", true},
                         {"loop", true},
                         {"lossy", true},
                         {"transparent", true},
                         {"jobs", true},
                         kStrictOption},
                        &parsed, &error)) {
        return UsageError("webp", error);
    }
    if (parsed.positional.size() != 2) return UsageError("webp", "expected FILE and OUT.webp");
    PageRange range;
    int clearIndex = kNoTransparentIndex;
    int jobs = 1;
    int status = kExitOk;
    if (!ParsePageOutputOptions("webp", parsed, &range, &clearIndex, &jobs, &status)) {
        return status;
    }
    int64_t plays = 0;
    if (!ParseLoopOption("webp", parsed, 65535, &plays, &status)) return status;
    int64_t quality = kWebpLossless;
    if (const std::string* lossy = parsed.Value("lossy")) {
        if (!ParseInteger(*lossy, 0, 100, &quality)) {
            return UsageError("webp",
                              "--lossy wants a quality from 0 to 100, not '" + *lossy + "'");
        }
    }
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput("webp", out, parsed.positional[0], OutputFormat::kWebp)) {
        return kExitFailure;
    }
    std::string path;
    const FilterModule* module = nullptr;
    const int found = InputAndModule(parsed.positional[0], &path, &module);
    if (found != kExitOk) return found;
    PageReader reader(*module, ReadModeOf(parsed));
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;
    if (!TransparentIndexApplies(reader, path, clearIndex)) return kExitFailure;

    // A frame in flight holds the page and its RGBA picture.
    jobs = JobsForPages(jobs, 5 * uint64_t{static_cast<uint32_t>(reader.info().width)} *
                                  static_cast<uint32_t>(reader.info().height));
    // A page that repeats the one before is neither loaded nor encoded: the frame before lasts
    // until the next page that differs, as the encoder would merge the two.
    RepeatedPages repeated;
    repeated.Learn(path);

    WebpWriter webp;
    const int64_t pages = range.last - range.first + 1;
    // The pages that will be given to the writer: one alone makes a still picture.
    int64_t given = 1;
    for (int64_t k = 1; k < pages; ++k) given += repeated.Repeats(range.first + k) ? 0 : 1;
    Progress progress("webp", pages);
    FrameDelay speed;
    struct Step {
        LoadedPicture picture;
        uint64_t startMs = 0;
        bool repeat = false;
    };
    const int ended = RunOrderedPipeline<Step, WebpFrame>(
        jobs, pages,
        [&](int64_t k, Step* step) {
            if (k > 0 && repeated.Repeats(range.first + k)) {
                step->repeat = true;
                return kExitOk;
            }
            const int loaded = LoadPageOrFail(reader, path, range.first + k, &step->picture);
            if (loaded != kExitOk) return loaded;
            if (k == 0) {
                speed = ReadFileDelay(path, step->picture.delay);
                std::string failure;
                if (!webp.Open(out, step->picture.width, step->picture.height, given, plays,
                               static_cast<int>(quality), &failure)) {
                    return Fail(out, failure);
                }
            }
            // Each page starts at the file's own running time, so rounding never adds up.
            step->startMs = ElapsedTime(speed, static_cast<uint64_t>(k), kMillisecondsPerSecond);
            return kExitOk;
        },
        [clearIndex](Step& step) {
            if (step.repeat) return WebpFrame{};  // no picture and no error: nothing to add
            const LoadedPicture& p = step.picture;
            if (!p.rgb.empty())
                return WebpWriter::MakeRgbFrame(p.rgb, p.width, p.height, step.startMs);
            return WebpWriter::MakeFrame(p.pixels, p.paletteRgb, clearIndex, p.width, p.height,
                                         step.startMs);
        },
        [&](int64_t k, WebpFrame& frame) {
            std::string failure;
            const bool repeat = frame.picture == nullptr && frame.error.empty();
            if (!repeat && !webp.AddFrame(frame, &failure)) return Fail(out, failure);
            progress.Update(k + 1);
            return kExitOk;
        });
    if (ended != kExitOk) return ended;
    const uint64_t total = ElapsedTime(speed, static_cast<uint64_t>(pages), kMillisecondsPerSecond);
    if (!webp.Finish(total, &error)) return Fail(out, error);
    const int frames = webp.frames();
    std::string wrote = std::to_string(frames) + " frame" + (frames == 1 ? "" : "s");
    if (frames < pages) {
        wrote += " (" + std::to_string(pages) +
                 " pages; repeated pages add their time to the frame before)";
    }
    Summary(ShownName(path) + ": wrote " + wrote + " to " + ShownOutput(out) + ", " +
            (quality == kWebpLossless ? std::string("lossless")
                                      : "lossy at quality " + std::to_string(quality)) +
            ", " + std::to_string(total) + " ms in all, " +
            (plays == 0 ? std::string("looping")
                        : "played " + std::to_string(plays) + " time" + (plays == 1 ? "" : "s")));
    return kExitOk;
}
