// flic export: pages decoded through the module, written as palettised PNGs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/commands.h"
#include "tools/options.h"
#include "tools/page_reader.h"
#include "tools/png_io.h"
#include "tools/report.h"

namespace {

struct PageRange {
    int64_t first = 1;
    int64_t last = 0;  // 0: the last page of the file
};

// "A-B" or "A", both 1-based.
bool ParseRange(const std::string& text, PageRange* range) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseInteger(text, 1, INT32_MAX, &range->first)) return false;
        range->last = range->first;
        return true;
    }
    return ParseInteger(text.substr(0, dash), 1, INT32_MAX, &range->first) &&
           ParseInteger(text.substr(dash + 1), 1, INT32_MAX, &range->last) &&
           range->first <= range->last;
}

std::string PageFileName(int64_t page) {
    char name[32];
    std::snprintf(name, sizeof(name), "page-%04lld.png", static_cast<long long>(page));
    return name;
}

}  // namespace

int RunExport(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"pages", true}}, &parsed, &error)) {
        return UsageError("export", error);
    }
    if (parsed.positional.size() != 2) return UsageError("export", "expected FILE and OUTDIR");
    const std::string& path = parsed.positional[0];
    const std::string& outDir = parsed.positional[1];
    PageRange range;
    if (const std::string* pages = parsed.Value("pages")) {
        if (!ParseRange(*pages, &range)) {
            return UsageError("export",
                              "--pages wants A-B or A with 1 <= A <= B, not '" + *pages + "'");
        }
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return Fail("flic", error);
    PageReader reader(*module);
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailResult(path, "cannot read", r);
    const int64_t total = reader.info().totalPages;
    if (range.last == 0) range.last = total;
    if (range.last > total) {
        return Fail(path, "has " + std::to_string(total) + " pages; page " +
                              std::to_string(range.last) + " does not exist");
    }

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return Fail(outDir, "cannot create the directory: " + ec.message());

    int64_t written = 0;
    for (int64_t page = range.first; page <= range.last; ++page) {
        LoadedPicture picture;
        const Result loaded = reader.Load(static_cast<int32_t>(page), &picture);
        if (loaded != RESULT_SUCCESS) {
            const std::string what = "page " + std::to_string(page);
            if (!reader.problem().empty()) return Fail(path, what + ": " + reader.problem());
            return FailResult(path, what + " does not decode", loaded);
        }
        const std::string out = outDir + "/" + PageFileName(page);
        if (!WritePalettisedPng(out, picture.width, picture.height, picture.pixels,
                                picture.paletteRgb, 256, &error)) {
            return Fail(out, error);
        }
        ++written;
    }
    std::printf("%s: wrote %lld page%s to %s\n", path.c_str(), static_cast<long long>(written),
                written == 1 ? "" : "s", outDir.c_str());
    return kExitOk;
}
