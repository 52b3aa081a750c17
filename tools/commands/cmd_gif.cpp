// flic gif: the pages as an animated GIF, as small as its frames allow, playing the file's
// own running time.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/cli/options.h"
#include "tools/cli/page_range.h"
#include "tools/cli/progress.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"
#include "tools/files/file_reasons.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/host/delays.h"
#include "tools/host/page_reader.h"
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

}  // namespace

int RunGif(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"pages", true}, {"loop", true}, {"transparent", true}}, &parsed,
                        &error)) {
        return UsageError("gif", error);
    }
    if (parsed.positional.size() != 2) return UsageError("gif", "expected FILE and OUT.gif");
    PageRange range;
    int status = kExitOk;
    if (!ParsePagesOption("gif", parsed, &range, &status)) return status;
    int clearIndex = kNoTransparentIndex;
    if (!ParseTransparentIndex("gif", parsed, &clearIndex, &status)) return status;
    int64_t plays = 0;
    if (!ParseLoopOption("gif", parsed, 65536, &plays, &status)) return status;
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput("gif", out, parsed.positional[0], OutputFormat::kGif)) {
        return kExitFailure;
    }
    std::string path;
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    // The colour tables hold only the colours the pages show, so they are gathered first.
    GifColourSet colours;
    {
        PageReader reader(*module);
        const int opened = OpenPageRange(reader, path, &range);
        if (opened != kExitOk) return opened;
        Progress progress("gif: colours", range.last - range.first + 1);
        for (int64_t page = range.first; page <= range.last; ++page) {
            LoadedPicture picture;
            const int loaded = LoadPageOrFail(reader, path, page, &picture);
            if (loaded != kExitOk) return loaded;
            colours.Add(picture.pixels, picture.paletteRgb, clearIndex);
            progress.Update(page - range.first + 1);
        }
    }
    PageReader reader(*module);
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;

    GifWriter gif;
    Progress progress("gif", range.last - range.first + 1);
    FileSpeed speed;
    for (int64_t page = range.first; page <= range.last; ++page) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, page, &picture);
        if (loaded != kExitOk) return loaded;
        if (page == range.first) {
            speed = ReadFileSpeed(path, picture.delay);
            if (!gif.Open(out, picture.width, picture.height, colours.GlobalColours(), plays,
                          &error)) {
                return Fail(out, error);
            }
        }
        // Each frame ends at the file's own running time, so rounding never adds up.
        const uint64_t end = RunningTime(speed, static_cast<uint64_t>(page - range.first + 1), 100);
        if (!gif.AddPage(picture.pixels, picture.paletteRgb, clearIndex,
                         static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX)), &error)) {
            return Fail(out, error);
        }
        progress.Update(page - range.first + 1);
    }
    if (!gif.Finish(&error)) return Fail(out, error);
    const int frames = gif.frames();
    const int64_t pages = range.last - range.first + 1;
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
