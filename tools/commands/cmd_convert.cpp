// flic convert: every page of a file (FLI or FLC) written into a new file, FLC or FLI as OUT's
// name says, compactly, with the same delay and, when the source has one, a postage stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/base/file_reasons.h"
#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/read_mode.h"
#include "tools/commands/write_common.h"
#include "tools/files/file_lock.h"
#include "tools/files/input_copies.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/quantize.h"

// Rewrites a whole animation into a new file through RewriteAnimation, with the command itself
// settling the order and the output. Options and both names are checked before the module is
// loaded, and the pages go into a staged file that takes OUT's place at the end. A failure on the
// way returns before Commit.
int RunConvert(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {kStrictOption, kChunksOption}, &parsed, &error)) {
        return UsageError("convert", error);
    }
    int status = kExitOk;
    // The set used unless ParseChunksOption changes it; on a wrong value that call sets `status`,
    // which is returned as it is.
    ChunkSet chunks = ChunkSet::kStandard;
    if (!ParseChunksOption("convert", parsed, &chunks, &status)) return status;
    if (parsed.positional.size() != 2) {
        return UsageError("convert", "expected IN and OUT.flc or OUT.fli");
    }
    const std::string& out = parsed.positional[1];
    if (!CheckFlicOutput("convert", out, {parsed.positional[0]})) return kExitFailure;
    std::string path;
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    StagedFile staged;
    if (!staged.BeginNew(out, &error)) return Fail(out, error);
    RewriteOrder order;
    order.source = path;
    // `path` is what gets opened, while this is the name meant for messages.
    order.shownPath = ShownName(path);
    order.mode = ReadModeOf(parsed);
    order.target = staged.path();
    // Taken from OUT's name and not from order.target, which is the staged file's path.
    order.format = FormatForPath(out);
    order.chunks = chunks;
    order.progressLabel = "convert";
    // A deep-colour file's pages are reduced as create reduces true-colour images.
    order.reduceDeepColour = true;
    // Has to be set before RewriteAnimation, where the pages are reduced.
    SetHighestQuality(kAnimationQuality);
    int32_t pages = 0;
    uint32_t delay = 0;
    if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
    std::error_code sizeError;
    // Measured under the staged name, so before Commit. A failed measurement does not stop the
    // conversion; the summary then says 0 bytes.
    const auto bytes = std::filesystem::file_size(staged.path(), sizeError);
    // Taken after the rewrite, so OUT is not locked while the pages are being converted, and kept
    // in scope across Commit.
    FileLock replaced;
    if (!LockReplacedOutput(out, &replaced, &error)) return Fail(out, error);
    if (!staged.Commit(&error)) return Fail(out, error);
    Summary(ShownName(path) + ": converted " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " into " + ShownOutput(out) + " (" +
            FormatName(order.format) + ", " + std::to_string(sizeError ? 0 : bytes) + " bytes), " +
            DelayText(delay));
    return kExitOk;
}
