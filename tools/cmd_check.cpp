// flic check: every page decoded through the module; the first problem is reported.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/options.h"
#include "tools/page_reader.h"
#include "tools/report.h"

int RunCheck(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"time", false}}, &parsed, &error)) {
        return UsageError("check", error);
    }
    if (parsed.positional.size() != 1) return UsageError("check", "expected one FILE");
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return Fail("flic", error);
    const auto start = std::chrono::steady_clock::now();
    PageReader reader(*module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailResult(path, "cannot read", r);
    const int32_t total = reader.info().totalPages;
    for (int32_t page = 1; page <= total; ++page) {
        LoadedPicture picture;
        const Result loaded = reader.Load(page, &picture);
        if (loaded == RESULT_SUCCESS) continue;
        const std::string what = "page " + std::to_string(page) + " of " + std::to_string(total);
        if (!reader.problem().empty()) return Fail(path, what + ": " + reader.problem());
        return FailResult(path, what + " does not decode", loaded);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%s: ok, %d page%s of %d x %d decoded\n", path.c_str(), total,
                total == 1 ? "" : "s", reader.info().width, reader.info().height);
    if (parsed.Has("time")) {
        const double rate = seconds.count() > 0 ? total / seconds.count() : 0.0;
        std::printf("%s: %.1f pages per second (%.3f s)\n", path.c_str(), rate, seconds.count());
    }
    return kExitOk;
}
