// flic pack: an animation rewritten as compactly as the format allows, in place (atomically, as
// the edits are) or into OUT, keeping its format, pages, colours, delay and postage stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/animation_out.h"
#include "tools/commands.h"
#include "tools/edit_target.h"
#include "tools/file_reasons.h"
#include "tools/options.h"
#include "tools/report.h"
#include "tools/staged_file.h"

int RunPack(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("pack", error);
    if (parsed.positional.empty() || parsed.positional.size() > 2) {
        return UsageError("pack", "expected FILE and, optionally, OUT");
    }
    const std::string& path = parsed.positional[0];
    const bool intoOut = parsed.positional.size() == 2;
    const std::string out = intoOut ? parsed.positional[1] : path;
    std::error_code ec;
    if (intoOut) {
        if (std::filesystem::exists(out, ec) && std::filesystem::equivalent(out, path, ec)) {
            return Fail(out, "is FILE itself; leave OUT out to pack FILE in place");
        }
        if (std::filesystem::is_directory(out, ec)) return Fail(out, "is a directory");
        if (std::filesystem::exists(out, ec) && !IsFlicFile(out)) {
            return Fail(out, "exists and is not a FLIC file; not replaced");
        }
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    const auto before = std::filesystem::file_size(path, ec);
    RewriteOrder order;
    order.source = path;
    order.shownPath = path;
    order.format = IsFliFile(*module, path) ? AnimationFormat::kFli : AnimationFormat::kFlc;
    int32_t pages = 0;
    uint32_t delay = 0;
    if (intoOut) {
        StagedFile staged;
        if (!staged.BeginNew(out, &error)) return Fail(out, error);
        order.target = staged.path();
        if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
        if (!staged.Commit(&error)) return Fail(out, error);
    } else {
        // The new animation is written over a working copy beside the file, which then takes
        // the file's place: a failed pack leaves the file as it was.
        EditTarget edit;
        if (!edit.Begin(path, false, &error)) return Fail(path, error);
        order.target = edit.workPath();
        if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
        if (!edit.Commit(&error)) return Fail(path, error);
    }
    const auto after = std::filesystem::file_size(out, ec);
    std::printf("%s: packed %d page%s (%s) into %s: %llu bytes, before %llu\n", path.c_str(), pages,
                pages == 1 ? "" : "s", FormatName(order.format), out.c_str(),
                static_cast<unsigned long long>(ec ? 0 : after),
                static_cast<unsigned long long>(before));
    return kExitOk;
}
