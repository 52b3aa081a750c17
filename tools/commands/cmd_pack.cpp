// flic pack: an animation rewritten as compactly as the format allows, in place (atomically, as
// the edits are) or into OUT, keeping its format, pages, colours, delay and postage stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/base/file_reasons.h"
#include "tools/base/options.h"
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
#include "tools/hosting/edit_target.h"

int RunPack(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {kStrictOption, kChunksOption}, &parsed, &error))
        return UsageError("pack", error);
    int status = kExitOk;
    ChunkSet chunks = ChunkSet::kStandard;
    if (!ParseChunksOption("pack", parsed, &chunks, &status)) return status;
    RewriteFiles files;
    const int named =
        ParseRewriteFiles("pack", "expected FILE and, optionally, OUT", "packed", parsed, &files);
    if (named != kExitOk) return named;
    const bool intoOut = files.intoOut;
    const std::string& out = files.out;
    const std::string& path = files.path;
    std::error_code ec;

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    const auto before = std::filesystem::file_size(path, ec);
    RewriteOrder order;
    order.source = path;
    order.shownPath = ShownName(path);
    order.mode = ReadModeOf(parsed);
    order.format = IsFliFile(*module, path) ? AnimationFormat::kFli : AnimationFormat::kFlc;
    order.chunks = chunks;
    int32_t pages = 0;
    uint32_t delay = 0;
    if (intoOut) {
        StagedFile staged;
        if (!staged.BeginNew(out, &error)) return Fail(out, error);
        order.target = staged.path();
        if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
        FileLock replaced;
        if (!LockReplacedOutput(out, &replaced, &error)) return Fail(out, error);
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
    const auto after = std::filesystem::file_size(intoOut ? out : path, ec);
    Summary(ShownName(path) + ": packed " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " (" + FormatName(order.format) + ") into " +
            (intoOut ? ShownOutput(out) : ShownName(path)) + ": " + std::to_string(ec ? 0 : after) +
            " bytes, before " + std::to_string(before));
    return kExitOk;
}
