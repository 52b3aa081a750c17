// flic speed: the delay between frames of an existing file, a small header edit of the tool's
// own.
#include <cstdio>
#include <string>

#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/commands/commands.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/page_reader.h"

// Everything that can be refused from the command line alone is refused before the module is
// loaded or the file locked.
int RunSpeed(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"fps", true}, {"in-place", false}}, &parsed, &error)) {
        return UsageError("speed", error);
    }
    const bool byFps = parsed.Value("fps") != nullptr;
    // With --fps the delay comes from the option, so a second positional argument is an error and
    // not ignored.
    if (parsed.positional.size() != (byFps ? 1u : 2u)) {
        return UsageError("speed", "expected FILE and MS, or FILE --fps N");
    }
    uint32_t delay = 0;
    if (byFps) {
        bool given = false;
        int status = kExitOk;
        if (!ParseDelayOptions("speed", parsed, &delay, &given, &status)) return status;
    } else {
        int64_t value = 0;
        const std::string& text = parsed.positional[1];
        // The upper bound lets the value fit the uint32_t it is cast to below; DelayRefusal then
        // decides whether such a delay can be used.
        if (!ParseInteger(text, 0, INT32_MAX, &value)) {
            return UsageError("speed", "MS wants milliseconds, not '" + text + "'");
        }
        const std::string why = DelayRefusal(value);
        if (!why.empty()) return UsageError("speed", "a delay of " + text + " ms: " + why);
        delay = static_cast<uint32_t>(value);
    }
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    EditTarget edit;
    if (!edit.Lock(path, &error)) return Fail(path, error);
    bool fli = false;
    {
        // The reader has a block of its own so that it is gone before the edit begins; only the
        // format is kept, for the summary.
        PageReader reader(*module);
        const Result r = reader.Open(path);
        if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
        fli = reader.info().format == FORMAT_FLI;
    }
    // The delay is written to workPath(), which is used only after Begin. A failed write returns
    // before Commit.
    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    if (!WriteFileDelay(edit.workPath(), delay, &error)) return Fail(path, error);
    if (!edit.Commit(&error)) return Fail(path, error);
    if (fli) {
        // FLI files count in seventieths of a second.
        const uint32_t ticks = SpeedOfMilliseconds(delay, kFliTicksPerSecond);
        char rate[32];
        std::snprintf(rate, sizeof(rate), "%.2f", static_cast<double>(kFliTicksPerSecond) / ticks);
        Summary(path + ": delay set to " + std::to_string(ticks) + "/70 s (" + rate +
                " frames a second)");
    } else {
        Summary(path + ": delay set to " + DelayText(delay));
    }
    return kExitOk;
}
