// flic webp: the pages as an animated WebP, lossless unless asked, each page for its own time
// in milliseconds.
#include <cstdio>
#include <string>

#include "tools/cli/options.h"
#include "tools/cli/page_range.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/host/delays.h"
#include "tools/host/page_reader.h"
#include "tools/images/transparency.h"
#include "tools/images/webp_write.h"

int RunWebp(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"pages", true}, {"loop", true}, {"lossy", true}, {"transparent", true}},
                        &parsed, &error)) {
        return UsageError("webp", error);
    }
    if (parsed.positional.size() != 2) return UsageError("webp", "expected FILE and OUT.webp");
    PageRange range;
    int status = kExitOk;
    if (!ParsePagesOption("webp", parsed, &range, &status)) return status;
    int clearIndex = kNoTransparentIndex;
    if (!ParseTransparentIndex("webp", parsed, &clearIndex, &status)) return status;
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
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    PageReader reader(*module);
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;

    WebpWriter webp;
    Progress progress("webp", range.last - range.first + 1);
    FileSpeed speed;
    for (int64_t page = range.first; page <= range.last; ++page) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, page, &picture);
        if (loaded != kExitOk) return loaded;
        if (page == range.first) {
            speed = ReadFileSpeed(path, picture.delay);
            if (!webp.Open(out, picture.width, picture.height, plays, static_cast<int>(quality),
                           &error)) {
                return Fail(out, error);
            }
        }
        // Each page starts at the file's own running time, so rounding never adds up.
        const uint64_t start = RunningTime(speed, static_cast<uint64_t>(page - range.first), 1000);
        if (!webp.AddPage(picture.pixels, picture.paletteRgb, clearIndex, start, &error)) {
            return Fail(out, error);
        }
        progress.Update(page - range.first + 1);
    }
    const int64_t pages = range.last - range.first + 1;
    const uint64_t total = RunningTime(speed, static_cast<uint64_t>(pages), 1000);
    if (!webp.Finish(total, &error)) return Fail(out, error);
    Summary(ShownName(path) + ": wrote " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " to " + ShownOutput(out) + ", " +
            (quality == kWebpLossless ? std::string("lossless")
                                      : "lossy at quality " + std::to_string(quality)) +
            ", " + std::to_string(total) + " ms in all, " +
            (plays == 0 ? std::string("looping")
                        : "played " + std::to_string(plays) + " time" + (plays == 1 ? "" : "s")));
    return kExitOk;
}
