// flic create, append, insert and replace: pages written through fltSave.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/delays.h"
#include "tools/edit_target.h"
#include "tools/file_reasons.h"
#include "tools/host_bitmap.h"
#include "tools/image.h"
#include "tools/options.h"
#include "tools/output_paths.h"
#include "tools/page_reader.h"
#include "tools/page_source.h"
#include "tools/progress.h"
#include "tools/report.h"
#include "tools/save_host.h"
#include "tools/staged_file.h"
#include "tools/write_common.h"

namespace {

// Turns images into pages of a FLIC file by building a kernel bitmap from each one and handing it
// to the filter module in a SaveOrder. Create writes a staged file page by page, sets its delay
// and then commits it; append, insert and replace probe the existing file, prepare one image and
// save it into the work file of an EditTarget. Insert and replace share RunPageEdit and differ in
// save flags, page limit and wording. A commit follows only after the save has succeeded; an
// earlier failure returns without it.
std::string SizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The module scales a page of another size itself; say so before it happens.
void NoteScaling(const SourcePage& page, uint32_t width, uint32_t height) {
    if (page.image.width == width && page.image.height == height) return;
    Note(page.name + " is " + SizeText(page.image.width, page.image.height) +
         ", the animation is " + SizeText(width, height) +
         ": the filter module scales it to the animation's size");
}

// Reads the one image of append, insert and replace (the first frame of a GIF).
bool LoadOneImage(const std::string& path, SourcePage* page) {
    PageSource source({path});
    std::string error;
    if (source.Next(page, &error)) return true;
    // Next returns false both when the source has nothing to give and when reading fails; an empty
    // error tells that there was simply no picture.
    if (error.empty()) {
        Fail(path, "no picture");
    } else {
        FailTool(error);
    }
    return false;
}

// The order's fileName is the staged or working file, so a failure is reported under shownPath,
// the file the user named; `what` completes the phrase that starts with "cannot".
bool Save(const FilterModule& module, const std::string& shownPath, const SaveOrder& order,
          const std::string& what) {
    const Result r = SaveThroughModule(module, order);
    if (r != RESULT_SUCCESS) {
        FailModule(shownPath, "cannot " + what, r);
        return false;
    }
    return true;
}

// Parses FILE PAGE IMAGE for insert and replace.
bool ParsePageEdit(const char* command, const Args& args, Arguments* parsed, int64_t* page,
                   int* status) {
    std::string error;
    if (!ParseArguments(args, {{"stamp", false}, {"in-place", false}, {"background", true}}, parsed,
                        &error)) {
        *status = UsageError(command, error);
        return false;
    }
    if (parsed->positional.size() != 3) {
        *status = UsageError(command, "expected FILE, PAGE and IMAGE");
        return false;
    }
    // The upper bound of INT32_MAX is what lets RunPageEdit cast the page to int32_t without loss.
    // The lower bound keeps out 0, as pages count from 1.
    if (!ParseInteger(parsed->positional[1], 1, INT32_MAX, page)) {
        *status = UsageError(
            command, "PAGE must be a page number from 1, not '" + parsed->positional[1] + "'");
        return false;
    }
    return ApplyBackgroundOption(command, *parsed, status);
}

// insert and replace: one page written at PAGE with the given save flags.
int RunPageEdit(const char* command, const Args& args, uint32_t saveFlags) {
    Arguments parsed;
    int64_t page = 0;
    int status = kExitOk;
    if (!ParsePageEdit(command, args, &parsed, &page, &status)) return status;
    const std::string& path = parsed.positional[0];
    // Flags other than SAVE_FLAGS_INSERT are handled as a replacement, in the page limit as well
    // as in the messages.
    const bool inserting = saveFlags == SAVE_FLAGS_INSERT;

    std::string error;
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    EditableFile target;
    if (!ProbeEditable(*module, path, command, &target)) return kExitFailure;
    // Insert may also name the place just behind the last page: with 5 pages it takes 1 to 6,
    // replace only 1 to 5.
    const int64_t lastAllowed = inserting ? target.pages + 1 : target.pages;
    if (page > lastAllowed) {
        return Fail(path, "has " + std::to_string(target.pages) + " pages; cannot " + command +
                              (inserting ? " before page " : " page ") + std::to_string(page));
    }
    SourcePage image;
    // The image is read and its bitmap built before the edit begins, so an unreadable picture ends
    // the command with no edit started.
    if (!LoadOneImage(parsed.positional[2], &image)) return kExitFailure;
    NoteScaling(image, target.width, target.height);
    ImageBitmap bitmap;
    const Result built = bitmap.Build(image.image);
    if (built != RESULT_SUCCESS)
        return FailResult(image.name, "cannot make a kernel bitmap", built);
    bool stamp = parsed.Has("stamp");
    // On a page other than the first the stamp is dropped with a note, not an error; the page
    // itself is still written.
    if (stamp && page != 1) {
        Note("--stamp only gives page 1 a postage stamp; ignored for page " + std::to_string(page));
        stamp = false;
    }

    EditTarget edit;
    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    SaveOrder order;
    order.fileName = edit.workPath().c_str();
    order.bitmap = bitmap.get();
    order.saveFlags = saveFlags;
    order.pageNumber = static_cast<int32_t>(page);
    order.stampSource = stamp ? bitmap.get() : nullptr;
    const std::string what =
        std::string(command) + (inserting ? " before page " : " page ") + std::to_string(page);
    if (!Save(*module, path, order, what)) return kExitFailure;
    if (!edit.Commit(&error)) return Fail(path, error);
    if (inserting) {
        Summary(path + ": inserted " + image.name + " as page " + std::to_string(page));
    } else {
        Summary(path + ": replaced page " + std::to_string(page) + " with " + image.name);
    }
    return kExitOk;
}

}  // namespace

int RunCreate(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"stamp", false}, {"speed", true}, {"fps", true}, {"background", true}},
                        &parsed, &error)) {
        return UsageError("create", error);
    }
    if (parsed.positional.size() < 2) {
        return UsageError("create", "expected OUT.flc and at least one IMAGE");
    }
    uint32_t delay = 0;
    bool delayGiven = false;
    int status = kExitOk;
    if (!ParseDelayOptions("create", parsed, &delay, &delayGiven, &status)) return status;
    if (!ApplyBackgroundOption("create", parsed, &status)) return status;
    const std::string& path = parsed.positional[0];
    if (!CheckFlicOutput(
            "create", path,
            std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()))) {
        return kExitFailure;
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);

    // The pages go into a temporary file that replaces OUT only when it is whole.
    StagedFile staged;
    if (!staged.BeginNew(path, &error)) return Fail(path, error);
    PageSource source(
        std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()));
    // The total is the number of image arguments, so OUT and 3 images give 3; where the source
    // cannot tell its page count beforehand, 0 is passed instead.
    Progress progress("create", source.CountKnown() ? parsed.positional.size() - 1 : 0);
    int32_t pages = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    SourcePage page;
    while (source.Next(&page, &error)) {
        // Tested after a further page has been read, so a source with exactly kMaxPagesWritten
        // pages passes, and one more ends the command with nothing committed.
        if (pages == kMaxPagesWritten) {
            return Fail(path, "a FLIC file holds at most " + std::to_string(kMaxPagesWritten) +
                                  " pages; " + page.name + " would be one more");
        }
        ImageBitmap bitmap;
        const Result built = bitmap.Build(page.image);
        if (built != RESULT_SUCCESS) {
            return FailResult(page.name, "cannot make a kernel bitmap of the image", built);
        }
        SaveOrder order;
        order.fileName = staged.path().c_str();
        order.bitmap = bitmap.get();
        // `pages` counts the pages already saved, so the numbers run from 1: with 2 written, the
        // next is page 3.
        order.pageNumber = pages + 1;
        std::string what;
        // Page 1 is saved without the append flag and fixes the animation's size: its width and
        // height are what later pages are compared with and what the summary shows. It is also the
        // only page that can supply the stamp.
        if (pages == 0) {
            width = page.image.width;
            height = page.image.height;
            order.stampSource = parsed.Has("stamp") ? bitmap.get() : nullptr;
            what = "write page 1 from " + page.name;
        } else {
            NoteScaling(page, width, height);
            order.flags = SAVE_FLAG_APPEND;
            what = "append page " + std::to_string(pages + 1) + " from " + page.name;
        }
        if (!Save(*module, path, order, what)) return kExitFailure;
        ++pages;
        progress.Update(pages);
    }
    // The loop ends alike when the source runs out and when reading fails; only a set error marks
    // the failure, and the pages saved so far are then not committed.
    if (!error.empty()) return FailTool(error + " (" + path + " not written)");

    // A delay given by option wins. Otherwise the GIF frames' common delay is taken if it is not 0
    // and DelayRefusal returns no reason against it; failing that, the value ParseDelayOptions
    // left in `delay` stands.
    if (!delayGiven) {
        bool differ = false;
        const uint32_t gifDelay = source.CommonGifDelay(&differ);
        if (gifDelay != 0) {
            const std::string why = DelayRefusal(gifDelay);
            if (why.empty()) {
                delay = gifDelay;
                if (differ) {
                    Note("the GIF frames have different delays; a FLIC file has one: " +
                         std::to_string(delay) + " ms, the most common, is used");
                }
            } else {
                Note("the GIF's delay of " + std::to_string(gifDelay) + " ms is refused (" + why +
                     "); " + std::to_string(delay) + " ms is used");
            }
        }
    }
    // Written to the staged file before the commit, so OUT gets its pages and its delay together.
    if (!WriteFileDelay(staged.path(), delay, &error)) return Fail(path, error);
    if (!staged.Commit(&error)) return Fail(path, error);
    Summary(ShownOutput(path) + ": created with " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " of " + SizeText(width, height) + ", " + DelayText(delay) +
            (parsed.Has("stamp") ? ", with a postage stamp" : ""));
    return kExitOk;
}

// Probes the file first, since its page count decides whether there is room and which number the
// new page gets, and then saves the one image with the append flag. No stamp option is accepted
// here.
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
    EditableFile target;
    if (!ProbeEditable(*module, path, "append", &target)) return kExitFailure;
    if (target.pages >= kMaxPagesWritten) {
        return Fail(path, "already holds " + std::to_string(target.pages) +
                              " pages, the most a FLIC file can hold");
    }
    SourcePage image;
    if (!LoadOneImage(parsed.positional[1], &image)) return kExitFailure;
    NoteScaling(image, target.width, target.height);
    ImageBitmap bitmap;
    const Result built = bitmap.Build(image.image);
    if (built != RESULT_SUCCESS)
        return FailResult(image.name, "cannot make a kernel bitmap", built);

    EditTarget edit;
    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    SaveOrder order;
    order.fileName = edit.workPath().c_str();
    order.bitmap = bitmap.get();
    order.flags = SAVE_FLAG_APPEND;
    // Counted from the probe: a file of 7 pages gets page 8.
    order.pageNumber = target.pages + 1;
    if (!Save(*module, path, order, "append " + image.name)) return kExitFailure;
    if (!edit.Commit(&error)) return Fail(path, error);
    Summary(path + ": appended " + image.name + " as page " + std::to_string(target.pages + 1));
    return kExitOk;
}

// The command name goes into the messages, and the flags choose the page limit, here one past the
// last page.
int RunInsert(const Args& args) {
    return RunPageEdit("insert", args, SAVE_FLAGS_INSERT);
}

int RunReplace(const Args& args) {
    return RunPageEdit("replace", args, SAVE_FLAGS_REPLACE);
}
