// flic repair: every page the lenient reader gives, written into a clean file with the compact
// writer's standard chunks, the header's counts true and a closing frame; in place (atomically
// and locked, as the edits are) or into OUT. What could not be kept is said; only a file of
// which not even page 1 can be read is refused.
#include <filesystem>
#include <string>

#include "tools/base/file_reasons.h"
#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/write_common.h"
#include "tools/files/file_lock.h"
#include "tools/files/input_copies.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/page_reader.h"

namespace {

// What the lenient reader will give of the file, or a failure said and false.
bool SurveyPages(const FilterModule& module, const std::string& path, uint32_t* promised,
                 uint32_t* readable, bool* sound) {
    PageReader reader(module, ReadMode::kLenient);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) {
        FailModule(path, "cannot read", r);
        return false;
    }
    *promised = reader.lenient()->header().frames;
    *readable = reader.lenient()->pages();
    *sound = reader.lenient()->steppedOverSound();
    if (*readable == 0) {
        Fail(path, "not even page 1 can be read: nothing to repair");
        return false;
    }
    return true;
}

}  // namespace

int RunRepair(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("repair", error);
    RewriteFiles files;
    const int named =
        ParseRewriteFiles("repair", "expected FILE, or IN and OUT", "repaired", parsed, &files);
    if (named != kExitOk) return named;
    const bool intoOut = files.intoOut;
    const std::string& out = files.out;
    const std::string& path = files.path;

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    RewriteOrder order;
    order.source = path;
    order.shownPath = ShownName(path);
    order.mode = ReadMode::kLenient;
    order.progressLabel = "repair";
    order.format = IsFliFile(*module, path) ? AnimationFormat::kFli : AnimationFormat::kFlc;
    int32_t pages = 0;
    uint32_t delay = 0;
    uint32_t promised = 0;
    uint32_t readable = 0;
    bool sound = false;
    if (intoOut) {
        if (!SurveyPages(*module, path, &promised, &readable, &sound)) return kExitFailure;
        StagedFile staged;
        if (!staged.BeginNew(out, &error)) return Fail(out, error);
        order.target = staged.path();
        if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
        FileLock replaced;
        if (!LockReplacedOutput(out, &replaced, &error)) return Fail(out, error);
        if (!staged.Commit(&error)) return Fail(out, error);
    } else {
        // Locked before the file is first read, so that what is learnt stays true; a damaged
        // file is what this edit is for.
        EditTarget edit;
        if (!edit.Lock(path, &error, EditTarget::Damaged::kAccepted)) return Fail(path, error);
        if (!SurveyPages(*module, path, &promised, &readable, &sound)) return kExitFailure;
        if (!edit.Begin(path, false, &error)) return Fail(path, error);
        order.target = edit.workPath();
        if (!RewriteAnimation(*module, order, &pages, &delay)) return kExitFailure;
        if (!edit.Commit(&error)) return Fail(path, error);
    }
    std::string dropped;
    if (promised > static_cast<uint32_t>(pages)) {
        const uint32_t lost = promised - static_cast<uint32_t>(pages);
        dropped = "; " + std::to_string(lost) + " of the " + std::to_string(promised) +
                  " pages the header promised could not be read and are dropped";
    }
    if (sound) {
        dropped +=
            "; the sound records are not kept ('flic audio' writes them as a WAV file "
            "first)";
    }
    Summary(ShownName(path) + ": repaired: " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " (" + FormatName(order.format) + ") written into " +
            (intoOut ? ShownOutput(out) : ShownName(path)) + dropped);
    return kExitOk;
}
