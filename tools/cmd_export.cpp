// flic export: pages decoded through the module, written as palettised PNGs.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/options.h"
#include "tools/output_paths.h"
#include "tools/page_range.h"
#include "tools/page_reader.h"
#include "tools/png_io.h"
#include "tools/progress.h"
#include "tools/report.h"
#include "tools/transparency.h"

namespace {

// Page 7 becomes page-0007.png and page 12345 becomes page-12345.png: four digits are a minimum.
// PageFilesIn matches the same pattern, so the two must change together, or --force would miss
// earlier pages.
std::string PageFileName(int64_t page) {
    char name[32];
    std::snprintf(name, sizeof(name), "page-%04lld.png", static_cast<long long>(page));
    return name;
}

// The page files of an earlier export in the folder.
std::vector<std::filesystem::path> PageFilesIn(const std::string& folder) {
    // Static, so the expression is compiled once. The whole file name has to match, which leaves
    // files such as page-1.png or page-0001.png.bak alone.
    static const std::regex kPageName("page-[0-9]{4,}\\.png");
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist yet gives an empty listing
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (std::regex_match(entry.path().filename().string(), kPageName)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

}  // namespace

// The options, the input file and the page range are all checked before anything in OUTDIR is
// touched, so a wrong range does not cost the user an earlier export.
int RunExport(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"pages", true}, {"force", false}, {"transparent", true}}, &parsed,
                        &error)) {
        return UsageError("export", error);
    }
    if (parsed.positional.size() != 2) return UsageError("export", "expected FILE and OUTDIR");
    const std::string& path = parsed.positional[0];
    const std::string& outDir = parsed.positional[1];
    PageRange range;
    int status = kExitOk;
    if (!ParsePagesOption("export", parsed, &range, &status)) return status;
    int clearIndex = kNoTransparentIndex;
    if (!ParseTransparentIndex("export", parsed, &clearIndex, &status)) return status;
    std::error_code ec;
    // Catches a user who expects a single image. A folder that already exists under such a name,
    // say frames.png, is accepted.
    if (HasImageExtension(outDir) && !std::filesystem::is_directory(outDir, ec)) {
        return UsageError("export", "OUTDIR '" + outDir +
                                        "' has an image file's name; export writes a folder "
                                        "of PNGs (an animated GIF is 'flic gif FILE OUT.gif')");
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    PageReader reader(*module);
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;

    if (std::filesystem::exists(outDir, ec) && !std::filesystem::is_directory(outDir, ec)) {
        return Fail(outDir, "exists and is not a directory");
    }
    // Old pages are cleared because a shorter export would otherwise mix with them: 10 new pages
    // over 48 old ones would leave pages 11 to 48 of the old animation.
    const std::vector<std::filesystem::path> earlier = PageFilesIn(outDir);
    if (!earlier.empty()) {
        if (!parsed.Has("force")) {
            return Fail(outDir, "holds " + std::to_string(earlier.size()) +
                                    " page files of an earlier export; --force removes them "
                                    "first");
        }
        // The first file that cannot be removed ends the command; those removed before it stay
        // removed.
        for (const auto& old : earlier) {
            if (!std::filesystem::remove(old, ec)) {
                return Fail(old.string(), "cannot remove: " + ec.message());
            }
        }
        Note("removed " + std::to_string(earlier.size()) +
             " page files of an earlier export from " + outDir);
    }
    // Makes missing parent folders too, and is no error when the folder is already there.
    std::filesystem::create_directories(outDir, ec);
    if (ec) return Fail(outDir, "cannot create the directory: " + ec.message());

    // Both ends of the range are included, so pages 3 to 9 make 7. The range has been fitted to
    // the file by now; its last page must not be 0 here.
    Progress progress("export", range.last - range.first + 1);
    int64_t written = 0;
    for (int64_t page = range.first; page <= range.last; ++page) {
        LoadedPicture picture;
        const int loaded = LoadPageOrFail(reader, path, page, &picture);
        // Pages written before a failure stay in the folder.
        if (loaded != kExitOk) return loaded;
        // The name carries the page's number in the file, not its place in the export: --pages 5-6
        // writes page-0005.png and page-0006.png.
        const std::string out = outDir + "/" + PageFileName(page);
        // Each PNG gets the palette of its own page, as the colours may change during the
        // animation.
        if (!WritePalettisedPng(out, picture.width, picture.height, picture.pixels,
                                picture.paletteRgb, 256, &error, clearIndex)) {
            return Fail(out, error);
        }
        ++written;
        progress.Update(written);
    }
    std::printf("%s: wrote %lld page%s to %s\n", path.c_str(), static_cast<long long>(written),
                written == 1 ? "" : "s", outDir.c_str());
    return kExitOk;
}
