// flic stamp: the postage stamp of the first frame, written as a palettised PNG.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "container/owners.h"
#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/files/input_copies.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/host_bitmap.h"
#include "tools/hosting/module.h"
#include "tools/images/png_io.h"

namespace {

// Writes the postage stamp of the file named `shown` on the command line ("-" for standard
// input) to `out`.
int WriteStamp(const FilterModule& module, const std::string& shown, const std::string& out) {
    std::string error;
    std::string path;
    // From here on `path` is the file that is read; `shown` serves only for this message.
    if (!InputFile(shown, &path, &error)) return Fail(shown, error);
    ScratchBitmap stamp;
    StampRequest request{};
    // The request holds bare pointers to `path` and to the bitmap owned by `stamp`, so both must
    // outlive the call to getStamp.
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    const Result r = module.getStamp(&request);
    // A file without a stamp is told apart from one whose stamp cannot be read: it gets the plain
    // result text, not a module failure. The command fails either way.
    if (r == RESULT_NO_STAMP) return Fail(path, ResultText(r));
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read the postage stamp", r);

    const int32_t width = stamp.get()->width;
    const int32_t height = stamp.get()->height;
    // The sizes are signed, and a negative one would turn into a huge count in the cast below.
    if (width <= 0 || height <= 0) {
        return Fail(path, "the postage stamp is " + std::to_string(width) + " x " +
                              std::to_string(height) + ": nothing to write");
    }
    // One byte a pixel with no padding between rows, so row y starts at width * y. A row that
    // comes back with any other length than `width` ends the command before a PNG is written.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        if (KernelGetRow(stamp.get(), pixels.data() + static_cast<size_t>(width) * y, y, width) !=
            width) {
            return Fail(path, "row " + std::to_string(y) + " of the postage stamp is unreadable");
        }
    }
    int entries = 0;
    const std::vector<uint8_t> palette = PaletteRgbOf(stamp.get()->palette, &entries);
    if (entries == 0) return Fail(path, "the postage stamp has no palette");
    if (!WritePalettisedPng(out, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                            pixels, palette, entries, &error)) {
        return Fail(out, error);
    }
    Summary(ShownName(path) + ": postage stamp of " + std::to_string(width) + " x " +
            std::to_string(height) + " with " + std::to_string(entries) + " colours written to " +
            ShownOutput(out));
    return kExitOk;
}

}  // namespace

// Without --to there is one input and one named output. With it, each input gets a name in the
// folder, and all the names are settled before the first stamp is written, so a clash leaves no
// partial set behind.
int RunStamp(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"to", true}}, &parsed, &error)) return UsageError("stamp", error);
    const std::string* folder = parsed.Value("to");
    if (folder == nullptr) {
        if (parsed.positional.size() != 2) return UsageError("stamp", "expected FILE and OUT.png");
        const std::string& out = parsed.positional[1];
        if (!CheckImageOutput("stamp", out, parsed.positional[0], OutputFormat::kPng)) {
            return kExitFailure;
        }
        const FilterModule* module = LoadFilterModule(&error);
        if (module == nullptr) return FailTool(error);
        return WriteStamp(*module, parsed.positional[0], out);
    }

    // Several files: DIR/NAME.png for each FILE named NAME.flc (or .fli).
    if (parsed.positional.empty()) return UsageError("stamp", "expected --to DIR and FILE...");
    std::error_code ec;
    // This overload reports through `ec` instead of throwing; a folder that cannot be examined
    // counts as no directory.
    if (!std::filesystem::is_directory(*folder, ec)) {
        return Fail(*folder, "is not a directory (--to names the folder the stamps go into)");
    }
    std::map<std::string, std::string> outputs;  // output -> the file it is made from
    std::vector<std::string> outs;
    for (const std::string& file : parsed.positional) {
        if (IsStandardStream(file)) {
            return UsageError("stamp", "standard input has no name for its stamp in " + *folder +
                                           "; give OUT.png instead of --to");
        }
        // stem() drops only the last extension and ".png" is appended, so walk.v2.flc becomes
        // walk.v2.png.
        const std::string out =
            (std::filesystem::path(*folder) / std::filesystem::path(file).stem()).string() + ".png";
        // emplace keeps an entry that is already there, so it->second is the earlier of the two
        // files. a/x.flc and b/x.fli clash over x.png, and so does one file given twice.
        auto [it, added] = outputs.emplace(out, file);
        if (!added) {
            return UsageError("stamp", it->second + " and " + file + " would both write " + out);
        }
        // Runs parallel to the positional arguments, in command-line order; the map is sorted by
        // name and could not be indexed that way.
        outs.push_back(out);
    }
    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    int status = kExitOk;
    for (size_t i = 0; i < outs.size(); ++i) {
        const std::string& file = parsed.positional[i];
        const int one =
            CheckImageOutput(outs[i], file) ? WriteStamp(*module, file, outs[i]) : kExitFailure;
        // A file that fails does not stop the ones after it. The highest status is returned, which
        // needs kExitOk to be the lowest.
        status = std::max(status, one);
    }
    return status;
}
