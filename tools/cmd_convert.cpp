// flic convert: every page of a file (FLI or FLC) written into a new file, FLC or FLI as OUT's
// name says, compactly, with the same delay and, when the source has one, a postage stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/animation_out.h"
#include "tools/commands.h"
#include "tools/delays.h"
#include "tools/file_reasons.h"
#include "tools/options.h"
#include "tools/report.h"
#include "tools/staged_file.h"

// The checks on OUT come before the module is loaded, so a bad target is refused before any work
// is done. The new animation goes to the staged path, and OUT is named again only at the commit.
int RunConvert(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("convert", error);
    if (parsed.positional.size() != 2) {
        return UsageError("convert", "expected IN and OUT.flc or OUT.fli");
    }
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    std::error_code ec;
    // Compares the files themselves, not the spelling, so "a.flc" and "./a.flc" count as the same
    // file. The test for existence comes first because OUT is usually still to be made.
    if (std::filesystem::exists(out, ec) && std::filesystem::equivalent(out, path, ec)) {
        return Fail(out, "is the input file; convert writes a new file (see 'flic pack')");
    }
    if (std::filesystem::is_directory(out, ec)) return Fail(out, "is a directory");
    // Only an existing FLIC file may be replaced, so a mistyped name does not cost the user some
    // other document.
    if (std::filesystem::exists(out, ec) && !IsFlicFile(out)) {
        return Fail(out, "exists and is not a FLIC file; not replaced");
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    StagedFile staged;
    if (!staged.BeginNew(out, &error)) return Fail(out, error);
    RewriteOrder order;
    order.source = path;
    order.shownPath = path;
    order.target = staged.path();
    order.format = FormatForPath(out);
    order.progressLabel = "convert";
    int32_t pages = 0;
    uint32_t delay = 0;
    // No message is printed here on failure, and returning now skips the commit.
    if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
    if (!staged.Commit(&error)) return Fail(out, error);
    // The conversion is already done, so a failure to read the size does not fail the command; the
    // line then shows 0 bytes.
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(out, sizeError);
    std::printf("%s: converted %d page%s into %s (%s, %llu bytes), %s\n", path.c_str(), pages,
                pages == 1 ? "" : "s", out.c_str(), FormatName(order.format),
                static_cast<unsigned long long>(sizeError ? 0 : bytes), DelayText(delay).c_str());
    return kExitOk;
}
