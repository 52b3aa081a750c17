/*
 * Changes FLIC files on behalf of several commands, and holds the checks and messages they share.
 * A page edit parses its options, probes the target and loads one picture, then takes one of two
 * paths: an FLC file has the page saved by the filter module into a working file, while an FLI
 * file is written again as a whole. Both paths end in a commit, which must come after the save or
 * rewrite has succeeded. Helpers that return false have already printed their message or set
 * `status`, so callers just pass the failure on.
 */
#include "tools/commands/write_common.h"

#include <string>

#include "container/layouts.h"
#include "host/kernel.h"
#include "tools/base/file_reasons.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/files/input_copies.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/host_bitmap.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/image.h"
#include "tools/images/image_limits.h"

namespace {

// Parses FILE PAGE IMAGE for insert and replace.
bool ParsePageEdit(const char* command, const Args& args, Arguments* parsed, int64_t* page,
                   int* status) {
    std::string error;
    // Of the three options only --background takes a value; the `true` in its rule says so.
    if (!ParseArguments(args, {{"stamp", false}, {"in-place", false}, {"background", true}}, parsed,
                        &error)) {
        *status = UsageError(command, error);
        return false;
    }
    if (parsed->positional.size() != 3) {
        *status = UsageError(command, "expected FILE, PAGE and IMAGE");
        return false;
    }
    // The upper bound lets the callers narrow the number to int32_t without loss. Whether the file
    // has that page is checked later, once its page count is known.
    if (!ParseInteger(parsed->positional[1], 1, INT32_MAX, page)) {
        *status = UsageError(
            command, "PAGE must be a page number from 1, not '" + parsed->positional[1] + "'");
        return false;
    }
    return ApplyBackgroundOption(command, *parsed, status);
}

}  // namespace

std::string FliEditRefusal(const char* command) {
    return std::string("is an FLI file; only FLC files can be changed by '") + command +
           "': make an FLC copy with 'flic convert IN.fli OUT.flc' first";
}

bool ProbeEditable(const FilterModule& module, const std::string& path, const char* command,
                   EditableFile* out, bool fliRewritten) {
    // A page of the file's size is made for every edit that writes one: a header declaring a
    // picture past the tool's limit is refused before the module is asked to set one up.
    FlicHeader header{};
    // A header that cannot be read is not reported here: Open below then gives the error for the
    // file.
    if (ReadFlicHeader(path, &header)) {
        const std::string refusal = PictureSizeRefusal(header.width, header.height);
        if (!refusal.empty()) {
            Fail(path, refusal + "; not edited");
            return false;
        }
    }
    PageReader reader(module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) {
        FailModule(path, "cannot read", r);
        return false;
    }
    if (reader.deep() != nullptr) {
        Fail(path, DeepColourRefusal(reader));
        return false;
    }
    out->fli = reader.info().format == FORMAT_FLI;
    // An FLI file passes only when the caller asked for `fliRewritten`. The size and page count
    // are filled in after this point, so `out` is complete only when the result is true.
    if (reader.info().format != FORMAT_FLC && !(fliRewritten && out->fli)) {
        Fail(path, FliEditRefusal(command));
        return false;
    }
    out->pages = reader.info().totalPages;
    out->width = static_cast<uint32_t>(reader.info().width);
    out->height = static_cast<uint32_t>(reader.info().height);
    return true;
}

bool ApplyBackgroundOption(const char* command, const Arguments& parsed, int* status) {
    const std::string* text = parsed.Value("background");
    if (text == nullptr) return true;
    Background background;
    if (!ParseBackground(*text, &background)) {
        *status = UsageError(command,
                             "--background wants a colour as RRGGBB in hex, not '" + *text + "'");
        return false;
    }
    // The setting is not tied to an image or to `parsed`. RunPageEdit reaches this while parsing,
    // before it loads the picture.
    SetBackground(background);
    return true;
}

bool ParseChunksOption(const char* command, const Arguments& parsed, ChunkSet* chunks,
                       int* status) {
    *chunks = ChunkSet::kStandard;
    // The standard set is already stored, so a missing option and the word "standard" need nothing
    // more.
    const std::string* text = parsed.Value(kChunksOption.name);
    if (text == nullptr || *text == "standard") return true;
    if (*text == "any") {
        *chunks = ChunkSet::kAny;
        return true;
    }
    *status = UsageError(command, "--chunks wants 'standard' or 'any', not '" + *text + "'");
    return false;
}

std::string SizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

void NoteScaling(const SourcePage& page, uint32_t width, uint32_t height) {
    // Prints nothing when the sizes match, so callers need not compare them first; the overload
    // below leaves that comparison to its caller.
    if (page.image.width == width && page.image.height == height) return;
    Note(page.name + " is " + SizeText(page.image.width, page.image.height) +
         ", the animation is " + SizeText(width, height) +
         ": the filter module scales it to the animation's size");
}

// Takes the picture separately because the caller may have moved it out of `page`, which then
// supplies only the name.
void NoteScaling(const SourcePage& page, const IndexedImage& image, uint32_t width,
                 uint32_t height) {
    Note(page.name + " is " + SizeText(image.width, image.height) + ", the animation is " +
         SizeText(width, height) + ": it is scaled to the animation's size");
}

// The picture goes into a kernel bitmap, is resized there and is read back row by row. The image
// stays as it was if building or resizing fails, but a failed row read leaves it with the new size
// and only part of its pixels, so the caller must drop it after an error.
Result ScaleImage(IndexedImage* image, uint32_t width, uint32_t height) {
    ImageBitmap bitmap;
    Result r = bitmap.Build(*image);
    if (r != RESULT_SUCCESS) return r;
    r = KernelResizeBitmap(bitmap.get(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                           KERNEL_RESIZE_QUALITY);
    if (r != RESULT_SUCCESS) return r;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are packed without padding: at a width of 640, row 2 starts at offset 1280. A short
        // row counts as a failed read.
        const int32_t got = KernelGetRow(bitmap.get(), image->pixels.data() + size_t{width} * y,
                                         static_cast<int32_t>(y), static_cast<int32_t>(width));
        if (got != static_cast<int32_t>(width)) return RESULT_READ_FAILED;
    }
    int count = 0;
    // The pixels just read are indices into the bitmap's palette, so the old palette must be
    // replaced with it. The call wants somewhere to put a count, which is not used here.
    image->paletteRgb = PaletteRgbOf(bitmap.get()->palette, &count);
    return RESULT_SUCCESS;
}

bool LoadOneImage(const std::string& path, SourcePage* page) {
    PageSource source({path});
    std::string error;
    // Next returns false both for an error and for a source with nothing to give; an empty `error`
    // tells the second case apart.
    if (source.Next(page, &error)) return true;
    if (error.empty()) {
        Fail(path, "no picture");
    } else {
        FailTool(error);
    }
    return false;
}

bool SaveEdit(const FilterModule& module, const std::string& shownPath, const SaveOrder& order,
              const std::string& what) {
    const Result r = SaveThroughModule(module, order);
    if (r != RESULT_SUCCESS) {
        FailWrite(shownPath, "cannot " + what, r);
        return false;
    }
    return true;
}

int RewriteFliFile(const FilterModule& module, const std::string& path, const EditableFile& target,
                   PageChange::Kind kind, int32_t page, SourcePage* image, bool inPlace,
                   const std::string& done) {
    if (inPlace) Note(path + " is an FLI file, rewritten on a copy: --in-place does not apply");
    // From here on image->image is moved from, and only image->name may still be used.
    IndexedImage picture = std::move(image->image);
    // The picture must have the animation's size before the rewrite, since this path does its own
    // scaling instead of leaving it to the module.
    if (picture.width != target.width || picture.height != target.height) {
        NoteScaling(*image, picture, target.width, target.height);
        const Result scaled = ScaleImage(&picture, target.width, target.height);
        if (scaled != RESULT_SUCCESS) return FailResult(image->name, "cannot scale", scaled);
    }
    std::string error;
    EditTarget edit;
    // Always begun with in-place off: the original is read as the source while the new file is
    // being written, so the two must be different files.
    if (!edit.Begin(path, false, &error)) return Fail(path, error);
    RewriteOrder order;
    order.source = path;
    order.shownPath = path;
    order.target = edit.workPath();
    order.format = AnimationFormat::kFli;
    order.change.kind = kind;
    order.change.page = page;
    // The order only borrows `picture`, which therefore has to stay alive until RewriteAnimation
    // returns.
    order.change.image = &picture;
    order.progressLabel = "rewrite";
    int32_t pages = 0;
    uint32_t delay = 0;
    if (!RewriteAnimation(module, order, &pages, &delay)) return kExitFailure;
    if (!edit.Commit(&error)) return Fail(path, error);
    Summary(ShownName(path) + ": " + done + " (the FLI file was written again, " +
            std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
    return kExitOk;
}

// The checks run from cheap to costly: options, module, target, page number, then the picture. A
// working file is begun only after they all pass.
int RunPageEdit(const char* command, const Args& args, uint32_t saveFlags) {
    Arguments parsed;
    int64_t page = 0;
    int status = kExitOk;
    if (!ParsePageEdit(command, args, &parsed, &page, &status)) return status;
    const std::string& path = parsed.positional[0];
    // Any flags other than SAVE_FLAGS_INSERT are treated as a replace, in the range check as well
    // as in the messages.
    const bool inserting = saveFlags == SAVE_FLAGS_INSERT;

    std::string error;
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    EditTarget edit;
    if (!edit.Lock(path, &error)) return Fail(path, error);
    EditableFile target;
    if (!ProbeEditable(*module, path, command, &target, true)) return kExitFailure;
    // An insert may name the place just past the end: with 10 pages, insert accepts 1 to 11 and
    // replace 1 to 10.
    const int64_t lastAllowed = inserting ? target.pages + 1 : target.pages;
    if (page > lastAllowed) {
        return Fail(path, "has " + std::to_string(target.pages) + " pages; cannot " + command +
                              (inserting ? " before page " : " page ") + std::to_string(page));
    }
    SourcePage image;
    if (!LoadOneImage(parsed.positional[2], &image)) return kExitFailure;
    // The FLI path leaves before any kernel bitmap or save order is made, and it begins and
    // commits its own edit target.
    if (target.fli) {
        if (parsed.Has("stamp")) Note("an FLI file carries no postage stamp; --stamp ignored");
        const std::string done =
            inserting ? "inserted " + image.name + " as page " + std::to_string(page)
                      : "replaced page " + std::to_string(page) + " with " + image.name;
        return RewriteFliFile(*module, path, target,
                              inserting ? PageChange::Kind::kInsert : PageChange::Kind::kReplace,
                              static_cast<int32_t>(page), &image, parsed.Has("in-place"), done);
    }
    NoteScaling(image, target.width, target.height);
    ImageBitmap bitmap;
    const Result built = bitmap.Build(image.image);
    if (built != RESULT_SUCCESS)
        return FailResult(image.name, "cannot make a kernel bitmap", built);
    bool stamp = parsed.Has("stamp");
    // Dropping the stamp is not an error; the edit goes on without it.
    if (stamp && page != 1) {
        Note("--stamp only gives page 1 a postage stamp; ignored for page " + std::to_string(page));
        stamp = false;
    }

    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    SaveOrder order;
    order.fileName = edit.workPath().c_str();
    // `bitmap` keeps ownership, so it must outlive the save. When a stamp is wanted, the same
    // bitmap serves as page and as stamp source; null means no stamp.
    order.bitmap = bitmap.get();
    order.saveFlags = saveFlags;
    order.pageNumber = static_cast<int32_t>(page);
    order.stampSource = stamp ? bitmap.get() : nullptr;
    const std::string what =
        std::string(command) + (inserting ? " before page " : " page ") + std::to_string(page);
    if (!SaveEdit(*module, path, order, what)) return kExitFailure;
    // The last step that can fail; the summary is printed only after it, so a reported success
    // means the edit was committed.
    if (!edit.Commit(&error)) return Fail(path, error);
    if (inserting) {
        Summary(path + ": inserted " + image.name + " as page " + std::to_string(page));
    } else {
        Summary(path + ": replaced page " + std::to_string(page) + " with " + image.name);
    }
    return kExitOk;
}

// The output is settled before the input is looked at, so a refused command line ends the command
// before InputFile is called.
int ParseRewriteFiles(const char* command, const char* usage, const char* verb,
                      const Arguments& parsed, RewriteFiles* files) {
    if (parsed.positional.empty() || parsed.positional.size() > 2) {
        return UsageError(command, usage);
    }
    files->intoOut = parsed.positional.size() == 2;
    // With a single name the input is also the output, just as it was typed; files->path may
    // differ from it, as InputFile fills that in.
    files->out = files->intoOut ? parsed.positional[1] : parsed.positional[0];
    if (files->intoOut && !CheckFlicOutput(command, files->out, {parsed.positional[0]})) {
        return kExitFailure;
    }
    // A lone "-" cannot be rewritten in place, as a standard stream is no file to replace; with
    // OUT given, this check is skipped.
    if (!files->intoOut && IsStandardStream(files->out)) {
        return UsageError(command, std::string("- is ") + verb +
                                       " into OUT: give OUT (or - for standard output)");
    }
    std::string error;
    if (!InputFile(parsed.positional[0], &files->path, &error)) {
        return Fail(parsed.positional[0], error);
    }
    return kExitOk;
}
