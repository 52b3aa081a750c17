// flic stamp: the postage stamp of the first frame, written as a palettised PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "host/owners.h"
#include "tools/commands.h"
#include "tools/host_bitmap.h"
#include "tools/module.h"
#include "tools/options.h"
#include "tools/output_paths.h"
#include "tools/png_io.h"
#include "tools/report.h"

// Asks the filter module to fill a scratch bitmap with the file's postage stamp, then copies that
// bitmap row by row into a packed buffer and writes it with its palette as a PNG. The arguments
// and the output path are checked before the module is loaded. Size, rows and palette are each
// checked before the PNG is written, so a stamp that fails one of these checks produces no output.
int RunStamp(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {}, &parsed, &error)) return UsageError("stamp", error);
    if (parsed.positional.size() != 2) return UsageError("stamp", "expected FILE and OUT.png");
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput(out, path)) return kExitFailure;

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);

    ScratchBitmap stamp;
    StampRequest request{};
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    const Result r = module->getStamp(&request);
    if (r == RESULT_NO_STAMP) return Fail(path, ResultText(r));
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read the postage stamp", r);

    const int32_t width = stamp.get()->width;
    const int32_t height = stamp.get()->height;
    // Tested before the buffer is allocated: a negative width cast to size_t would turn into an
    // enormous length.
    if (width <= 0 || height <= 0) {
        return Fail(path, "the postage stamp is " + std::to_string(width) + " x " +
                              std::to_string(height) + ": nothing to write");
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // Rows lie in the buffer without padding, one byte a pixel: at a width of 100, row 2 starts at
    // byte 200. A count other than the width stops the command.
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
    std::printf("%s: postage stamp of %d x %d with %d colours written to %s\n", path.c_str(), width,
                height, entries, out.c_str());
    return kExitOk;
}
