// flic gif: the pages as an animated GIF, each with its own colours and the file's delay.
#include <algorithm>
#include <cstdio>
#include <string>

#include "container/layouts.h"
#include "tools/commands.h"
#include "tools/delays.h"
#include "tools/file_reasons.h"
#include "tools/gif_write.h"
#include "tools/options.h"
#include "tools/output_paths.h"
#include "tools/page_range.h"
#include "tools/page_reader.h"
#include "tools/progress.h"
#include "tools/report.h"
#include "tools/staged_file.h"

namespace {

// The file's own delay in hundredths, rounded from its own unit (FLI seventieths, FLC ms) rather
// than from the milliseconds fltLoad reports, which are already rounded down.
uint16_t GifDelayOfFile(const std::string& path, uint32_t reportedMs) {
    FlicHeader header{};
    // Without a readable header, the module's rounded figure is the best one left.
    if (!ReadFlicHeader(path, &header)) return GifDelayFromMilliseconds(reportedMs);
    if (header.type == FLIC_TYPE_FLI) {
        // Adding half the divisor rounds to the nearest hundredth. A speed of 5 seventieths gives
        // (500 + 35) / 70 = 7 hundredths, passed on as 70 ms. The sum is done in 64 bits so that a
        // large speed does not wrap when multiplied by 100.
        const uint64_t hundredths =
            (uint64_t{header.speed} * 100 + kFliTicksPerSecond / 2) / kFliTicksPerSecond;
        return GifDelayFromMilliseconds(
            static_cast<uint32_t>(std::min<uint64_t>(hundredths * 10, UINT32_MAX)));
    }
    // An FLC speed is already in milliseconds.
    return GifDelayFromMilliseconds(header.speed);
}

}  // namespace

// The arguments, the output name and the input are checked before the module is loaded. The pages
// are then decoded and added one at a time, so the whole animation is not held in memory by this
// loop.
int RunGif(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"pages", true}, {"loop", true}}, &parsed, &error)) {
        return UsageError("gif", error);
    }
    if (parsed.positional.size() != 2) return UsageError("gif", "expected FILE and OUT.gif");
    PageRange range;
    int status = kExitOk;
    if (!ParsePagesOption("gif", parsed, &range, &status)) return status;
    int64_t plays = 0;
    // Without --loop, plays stays 0, which means for ever.
    if (const std::string* loop = parsed.Value("loop")) {
        if (!ParseInteger(*loop, 0, 65536, &plays)) {
            return UsageError("gif",
                              "--loop wants how many times to play, 0 for ever (at most "
                              "65536), not '" +
                                  *loop + "'");
        }
    }
    const std::string& out = parsed.positional[1];
    // Prints its own message, so only the exit status is left to return.
    if (!CheckImageOutput("gif", out, parsed.positional[0], OutputFormat::kGif)) {
        return kExitFailure;
    }
    std::string path;
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    PageReader reader(*module);
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;

    GifWriter gif;
    Progress progress("gif", range.last - range.first + 1);
    uint16_t delay = 0;
    for (int64_t page = range.first; page <= range.last; ++page) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, page, &picture);
        if (loaded != kExitOk) return loaded;
        // The GIF can be opened only now, as its size and first palette come from a decoded page.
        // If the first page fails to load, the output has not been opened at all.
        if (page == range.first) {
            // Worked out once and used for each frame, since the file has one speed for all its
            // pages.
            delay = GifDelayOfFile(path, picture.delay);
            if (!gif.Open(out, picture.width, picture.height, picture.paletteRgb, plays, &error)) {
                return Fail(out, error);
            }
        }
        if (!gif.AddFrame(picture.pixels, picture.paletteRgb, delay, &error)) {
            return Fail(out, error);
        }
        // Counts from the start of the range: with --pages 5-8, page 5 shows as 1 of 4.
        progress.Update(page - range.first + 1);
    }
    // Finish can fail as well, so success is reported only after it.
    if (!gif.Finish(&error)) return Fail(out, error);
    const int64_t frames = range.last - range.first + 1;
    Summary(ShownName(path) + ": wrote " + std::to_string(frames) + " frame" +
            (frames == 1 ? "" : "s") + " to " + ShownOutput(out) + ", " + std::to_string(delay) +
            " hundredths of a second each, " +
            (plays == 0 ? std::string("looping")
                        : "played " + std::to_string(plays) + " time" + (plays == 1 ? "" : "s")));
    return kExitOk;
}
