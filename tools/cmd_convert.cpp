// flic convert: every page of a file (FLI or FLC) saved through the module into a new FLC
// file, with the same delay and, when the source has one, a postage stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/commands.h"
#include "tools/delays.h"
#include "tools/file_reasons.h"
#include "tools/host_bitmap.h"
#include "tools/options.h"
#include "tools/output_paths.h"
#include "tools/page_reader.h"
#include "tools/progress.h"
#include "tools/report.h"
#include "tools/save_host.h"
#include "tools/staged_file.h"

namespace {

bool HasStamp(const FilterModule& module, const std::string& path) {
    ScratchBitmap stamp;
    StampRequest request{};
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    return module.getStamp(&request) == RESULT_SUCCESS;
}

}  // namespace

int RunConvert(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("convert", error);
    if (parsed.positional.size() != 2) return UsageError("convert", "expected IN and OUT.flc");
    const std::string& out = parsed.positional[1];
    if (!CheckFlicOutput("convert", out, {parsed.positional[0]})) return kExitFailure;
    std::string path;
    if (!InputFile(parsed.positional[0], &path, &error)) return Fail(parsed.positional[0], error);

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    PageReader reader(*module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    const int32_t pages = reader.info().totalPages;
    if (pages == 0) return Fail(path, "has no pages to convert");
    const bool stamp = HasStamp(*module, path);

    StagedFile staged;
    if (!staged.BeginNew(out, &error)) return Fail(out, error);
    Progress progress("convert", pages);
    uint32_t delay = 0;
    for (int32_t page = 1; page <= pages; ++page) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, page, &picture);
        if (loaded != kExitOk) return loaded;
        if (page == 1) delay = picture.delay;
        IndexedImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.pixels = std::move(picture.pixels);
        image.paletteRgb = std::move(picture.paletteRgb);
        image.colours = kPaletteEntries;
        ImageBitmap bitmap;
        const Result built = bitmap.Build(image);
        if (built != RESULT_SUCCESS) return FailResult(out, "cannot make a kernel bitmap", built);
        SaveOrder order;
        order.fileName = staged.path().c_str();
        order.bitmap = bitmap.get();
        order.pageNumber = page;
        if (page == 1) {
            order.stampSource = stamp ? bitmap.get() : nullptr;
        } else {
            order.flags = SAVE_FLAG_APPEND;
        }
        const Result saved = SaveThroughModule(*module, order);
        if (saved != RESULT_SUCCESS) {
            return FailModule(out, "cannot write page " + std::to_string(page), saved);
        }
        progress.Update(page);
    }
    // An FLI delay comes back in whole milliseconds; one under the players' floor stays as the
    // source had it, 0 included, rather than being made up.
    if (!WriteFileDelay(staged.path(), delay, &error)) return Fail(out, error);
    if (!staged.Commit(&error)) return Fail(out, error);
    Summary(ShownName(path) + ": converted " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " into " + ShownOutput(out) + " (FLC), " + DelayText(delay) +
            (stamp ? ", with a postage stamp" : ""));
    return kExitOk;
}
