// flic append: an image added after the last page of an FLC file through fltSave, or an FLI
// file rewritten with it.
#include <string>

#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/commands/commands.h"
#include "tools/commands/write_common.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/host_bitmap.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_source.h"
#include "tools/hosting/save_host.h"

// Adds one image as the new last page of an existing animation. The file is locked and probed
// first, and its format then decides the path: an FLI file goes to RewriteFliFile as an insertion
// behind the last page, while any other is saved through the module with SAVE_FLAG_APPEND. That
// save goes to the work path of the EditTarget, and Commit follows it only when it succeeded.
int RunAppend(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"in-place", false}, {"background", true}}, &parsed, &error)) {
        return UsageError("append", error);
    }
    if (parsed.positional.size() != 2) return UsageError("append", "expected FILE and IMAGE");
    int status = kExitOk;
    if (!ApplyBackgroundOption("append", parsed, &status)) return status;
    const std::string& path = parsed.positional[0];

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    EditTarget edit;
    // Locked before the probe, since the limit check and the new page's number both rest on the
    // page count read there.
    if (!edit.Lock(path, &error)) return Fail(path, error);
    EditableFile target;
    if (!ProbeEditable(*module, path, "append", &target, true)) return kExitFailure;
    if (target.pages >= kMaxPagesWritten) {
        return Fail(path, "already holds " + std::to_string(target.pages) +
                              " pages, the most a FLIC file can hold");
    }
    SourcePage image;
    if (!LoadOneImage(parsed.positional[1], &image)) return kExitFailure;
    // With 10 pages the image is inserted as page 11. This path returns before edit.Begin, so
    // `edit` serves it as a lock alone.
    if (target.fli) {
        return RewriteFliFile(
            *module, path, target, PageChange::Kind::kInsert, target.pages + 1, &image,
            parsed.Has("in-place"),
            "appended " + image.name + " as page " + std::to_string(target.pages + 1));
    }
    NoteScaling(image, target.width, target.height);
    ImageBitmap bitmap;
    const Result built = bitmap.Build(image.image);
    if (built != RESULT_SUCCESS)
        return FailResult(image.name, "cannot make a kernel bitmap", built);

    // Begin waits until the image is loaded and its bitmap built, so a bad image ends the command
    // before the edit starts. It must precede the order, which names the work path.
    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    SaveOrder order;
    order.fileName = edit.workPath().c_str();
    order.bitmap = bitmap.get();
    order.flags = SAVE_FLAG_APPEND;
    order.pageNumber = target.pages + 1;
    if (!SaveEdit(*module, path, order, "append " + image.name)) return kExitFailure;
    if (!edit.Commit(&error)) return Fail(path, error);
    Summary(path + ": appended " + image.name + " as page " + std::to_string(target.pages + 1));
    return kExitOk;
}
