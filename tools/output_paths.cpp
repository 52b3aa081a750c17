/*
 * Judges output paths by their extension and by what already stands at them, printing the reason
 * when one is refused.
 */
#include "tools/output_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/file_reasons.h"
#include "tools/report.h"

bool HasImageExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* e : {".png", ".gif", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"}) {
        if (ext == e) return true;
    }
    return false;
}

bool CheckImageOutput(const std::string& out, const std::string& input) {
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) {
        Fail(out, "is a directory; give the name of the file to write");
        return false;
    }
    // equivalent compares the files themselves, not the spelling, so a link to the input is caught
    // too. Coming before the FLIC test, it gives a FLIC input the more exact message.
    if (std::filesystem::exists(out, ec) && std::filesystem::equivalent(out, input, ec)) {
        Fail(out, "is the input file; not overwritten");
        return false;
    }
    if (IsFlicFile(out)) {
        Fail(out, "is a FLIC file; not overwritten (remove it first or choose another name)");
        return false;
    }
    return true;
}
