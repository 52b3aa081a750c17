// flic export: pages decoded through the module in order, encoded as palettised PNGs on several
// threads and written in page order.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "container/format.h"
#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/jobs_option.h"
#include "tools/commands/ordered_pipeline.h"
#include "tools/commands/page_outputs.h"
#include "tools/commands/read_mode.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/page_range.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/png_io.h"
#include "tools/images/transparency.h"

namespace {

// Pads to at least four digits: page 7 gives page-0007.png and page 12345 gives page-12345.png. Up
// to four digits, names sort in page order. The buffer holds even the longest 64-bit number.
std::string PageFileName(int64_t page) {
    char name[32];
    std::snprintf(name, sizeof(name), "page-%04lld.png", static_cast<long long>(page));
    return name;
}

// The page files of an earlier export in the folder.
std::vector<std::filesystem::path> PageFilesIn(const std::string& folder) {
    // Has to agree with PageFileName, or --force would miss files of an earlier export. The whole
    // name must match, so other files in the folder are left alone. Compiled once, at the first
    // call.
    static const std::regex kPageName("page-[0-9]{4,}\\.png");
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With the error code passed, a folder that does not exist yet gives an empty list and no
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (std::regex_match(entry.path().filename().string(), kPageName)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// One page encoded, or why it could not be.
struct EncodedPage {
    // Filled only when error is empty; the writing step looks at error first.
    std::vector<uint8_t> png;
    std::string error;
};

}  // namespace

// Options are settled first, then the input is opened and the range fitted to it. One page may go
// to standard output; otherwise the folder is prepared and the pages run through the pipeline.
int RunExport(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"pages", true},
                         {"force", false},
                         {"transparent", true},
                         {"jobs", true},
                         kStrictOption},
                        &parsed, &error)) {
        return UsageError("export", error);
    }
    if (parsed.positional.size() != 2) return UsageError("export", "expected FILE and OUTDIR");
    const std::string& outDir = parsed.positional[1];
    PageRange range;
    int clearIndex = kNoTransparentIndex;
    int jobs = 1;
    int status = kExitOk;
    if (!ParsePageOutputOptions("export", parsed, &range, &clearIndex, &jobs, &status)) {
        return status;
    }
    const bool toStandardOutput = IsStandardStream(outDir);
    // Only a range of exactly one page passes, as several PNGs in one stream could not be told
    // apart.
    if (toStandardOutput &&
        !(parsed.Value("pages") != nullptr && range.first == range.last && range.first > 0)) {
        return UsageError("export", "- writes one page to standard output: give it with --pages N");
    }
    if (toStandardOutput && !CheckStandardOutput()) return kExitFailure;
    std::error_code ec;
    // A folder that already exists under such a name is accepted; only a name that would be newly
    // made is refused.
    if (HasImageExtension(outDir) && !std::filesystem::is_directory(outDir, ec)) {
        return UsageError("export", "OUTDIR '" + outDir +
                                        "' has an image file's name; export writes a folder "
                                        "of PNGs (an animated GIF is 'flic gif FILE OUT.gif')");
    }

    std::string path;
    const FilterModule* module = nullptr;
    const int found = InputAndModule(parsed.positional[0], &path, &module);
    if (found != kExitOk) return found;
    PageReader reader(*module, ReadModeOf(parsed));
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;
    if (!TransparentIndexApplies(reader, path, clearIndex)) return kExitFailure;
    // A page in flight holds the page and its PNG.
    jobs = JobsForPages(jobs, 2 * uint64_t{static_cast<uint32_t>(reader.info().width)} *
                                  static_cast<uint32_t>(reader.info().height));
    if (toStandardOutput) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, range.first, &picture);
        if (loaded != kExitOk) return loaded;
        // An empty rgb means a palettised page. The transparent index goes only to that branch, as
        // an RGB page has no palette entry to clear.
        const bool written =
            picture.rgb.empty()
                ? WritePalettisedPng(outDir, picture.width, picture.height, picture.pixels,
                                     picture.paletteRgb, kPaletteColours, &error, clearIndex)
                : WriteRgbPng(outDir, picture.width, picture.height, picture.rgb, &error);
        if (!written) {
            return Fail(ShownOutput(outDir), error);
        }
        Summary(ShownName(path) + ": wrote page " + std::to_string(range.first) +
                " to standard output");
        return kExitOk;
    }

    if (std::filesystem::exists(outDir, ec) && !std::filesystem::is_directory(outDir, ec)) {
        return Fail(outDir, "exists and is not a directory");
    }
    // The list is complete before the first file is removed, so the folder does not change while
    // it is being walked.
    const std::vector<std::filesystem::path> earlier = PageFilesIn(outDir);
    if (!earlier.empty()) {
        if (!parsed.Has("force")) {
            return Fail(outDir, "holds " + std::to_string(earlier.size()) +
                                    " page files of an earlier export; --force removes them "
                                    "first");
        }
        for (const auto& old : earlier) {
            if (!std::filesystem::remove(old, ec)) {
                return Fail(old.string(), "cannot remove: " + ec.message());
            }
        }
        Note("removed " + std::to_string(earlier.size()) +
             " page files of an earlier export from " + outDir);
    }
    // Comes after the check for earlier pages; a folder that is already there is no error.
    std::filesystem::create_directories(outDir, ec);
    if (ec) return Fail(outDir, "cannot create the directory: " + ec.message());

    Progress progress("export", range.last - range.first + 1);
    int64_t written = 0;
    // The item number k counts from 0, so for pages 5 to 8 item 0 is page 5 and four items are
    // run. The three steps load, encode and write.
    const int ended = RunOrderedPipeline<LoadedPicture, EncodedPage>(
        jobs, range.last - range.first + 1,
        [&](int64_t k, LoadedPicture* picture) {
            return LoadPageOrFail(reader, path, range.first + k, picture);
        },
        [clearIndex](LoadedPicture& picture) {
            // This step captures nothing but a copy of the index and works on its own picture and
            // result, so several threads can run it at once without a lock.
            EncodedPage page;
            // A deep-colour page is written as it is, in RGB.
            const bool encoded =
                picture.rgb.empty()
                    ? EncodePalettisedPng(picture.width, picture.height, picture.pixels,
                                          picture.paletteRgb, kPaletteColours, &page.png,
                                          &page.error, clearIndex)
                    : EncodeRgbPng(picture.width, picture.height, picture.rgb, &page.png,
                                   &page.error);
            if (!encoded) {
                // A partly filled PNG is dropped. The failure travels in page.error to the writing
                // step, which reports it under the page's file name.
                page.png.clear();
            }
            return page;
        },
        [&](int64_t k, EncodedPage& page) {
            const std::string out = outDir + "/" + PageFileName(range.first + k);
            if (!page.error.empty()) return Fail(out, page.error);
            std::string failure;
            if (!WritePngBytes(out, page.png, &failure)) return Fail(out, failure);
            // Counted only once the file is written, so progress and summary show finished pages.
            ++written;
            progress.Update(written);
            return kExitOk;
        });
    // Pages written before a failure stay in the folder, and a later export there will ask for
    // --force.
    if (ended != kExitOk) return ended;
    Summary(ShownName(path) + ": wrote " + std::to_string(written) + " page" +
            (written == 1 ? "" : "s") + " to " + outDir);
    return kExitOk;
}
