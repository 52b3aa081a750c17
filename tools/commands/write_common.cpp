#include "tools/commands/write_common.h"

#include "container/layouts.h"
#include "tools/cli/report.h"
#include "tools/files/file_reasons.h"
#include "tools/host/page_reader.h"
#include "tools/images/image.h"
#include "tools/images/image_limits.h"

std::string FliEditRefusal(const char* command) {
    return std::string("is an FLI file; only FLC files can be changed by '") + command +
           "': make an FLC copy with 'flic convert IN.fli OUT.flc' first";
}

bool ProbeEditable(const FilterModule& module, const std::string& path, const char* command,
                   EditableFile* out, bool fliRewritten) {
    // A page of the file's size is made for every edit that writes one: a header declaring a
    // picture past the tool's limit is refused before the module is asked to set one up.
    FlicHeader header{};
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
    out->fli = reader.info().format == FORMAT_FLI;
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
    SetBackground(background);
    return true;
}
