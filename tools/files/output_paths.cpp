/*
 * Tests an output path against the file system and then its extension against the format to be
 * written; a refusal prints its message here, so the caller only has to stop. Standard output gets
 * the terminal test alone. Other paths are tested for being a folder, for being an input and for
 * what an existing file holds, and the name comes last. SetForceFormat has to run before the
 * checks, and switches off only the name test. The std::filesystem queries take an error_code, so
 * a query that fails counts as "no" instead of throwing.
 */
#include "tools/files/output_paths.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/base/file_reasons.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/files/staged_file.h"

namespace {

bool forceFormat = false;

// The extension with its dot, in lower case: "OUT.TIFF" gives ".tiff", while "out" and a bare
// ".png" give an empty string. The lambda takes unsigned char because tolower is undefined for
// negative values.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Extensions are compared with what LowerExtension returns, so they need the dot and lower case;
// formats are compared as text with FormatName, so both must spell a format alike.
struct KnownExtension {
    const char* extension;
    const char* format;
};

// The formats a name can say; a name with none of these says nothing and is taken as it is.
constexpr KnownExtension kKnown[] = {
    {".png", "PNG"},   {".gif", "GIF"},   {".webp", "WebP"}, {".jpg", "JPEG"},
    {".jpeg", "JPEG"}, {".bmp", "BMP"},   {".tif", "TIFF"},  {".tiff", "TIFF"},
    {".flc", "FLIC"},  {".fli", "FLIC"},  {".flx", "FLIC"},  {".apng", "APNG"},
    {".mp4", "MP4"},   {".webm", "WebM"}, {".avi", "AVI"},   {".mkv", "Matroska"},
    {".wav", "WAV"},
};

const char* FormatName(OutputFormat format) {
    switch (format) {
        case OutputFormat::kPng:
            return "PNG";
        case OutputFormat::kGif:
            return "GIF";
        case OutputFormat::kWebp:
            return "WebP";
        case OutputFormat::kFlic:
            return "FLIC";
        case OutputFormat::kWav:
            return "WAV";
    }
    return "";
}

const char* RightExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::kPng:
            return ".png";
        case OutputFormat::kGif:
            return ".gif";
        case OutputFormat::kWebp:
            return ".webp";
        case OutputFormat::kFlic:
            return ".flc or .fli";
        case OutputFormat::kWav:
            return ".wav";
    }
    return "";
}

// False after a message when the name's extension names another format.
bool CheckName(const std::string& command, const std::string& out, OutputFormat format) {
    if (forceFormat || IsStandardStream(out)) return true;
    const std::string ext = LowerExtension(out);
    for (const KnownExtension& k : kKnown) {
        if (ext != k.extension) continue;
        // Several extensions can share a format: "a.fli" passes for kFlic, while "a.gif" is
        // refused for kPng.
        if (std::string(k.format) == FormatName(format)) return true;
        Fail(out, std::string("the name says ") + k.format + ", but flic " + command + " writes " +
                      FormatName(format) + "; name it " + RightExtension(format) +
                      " (--force-format writes " + FormatName(format) + " under this name)");
        return false;
    }
    return true;
}

}  // namespace

bool CheckStandardOutput() {
    if (!isatty(STDOUT_FILENO)) return true;
    FailTool(kTerminalOutput);
    return false;
}

void SetForceFormat(bool force) {
    forceFormat = force;
}

bool HasImageExtension(const std::string& path) {
    const std::string ext = LowerExtension(path);
    for (const char* e : {".png", ".gif", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"}) {
        if (ext == e) return true;
    }
    return false;
}

bool CheckImageOutput(const std::string& out, const std::string& input) {
    if (IsStandardStream(out)) return CheckStandardOutput();
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) {
        Fail(out, "is a directory; give the name of the file to write");
        return false;
    }
    // equivalent compares the files themselves, not the spelling of the names, so the input is
    // also recognised through a link or another path.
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

bool CheckImageOutput(const std::string& command, const std::string& out, const std::string& input,
                      OutputFormat format) {
    // The name is tested only after the path has passed, so a refused output gets one message, not
    // two.
    return CheckImageOutput(out, input) && CheckName(command, out, format);
}

bool CheckFlicOutput(const std::string& command, const std::string& out,
                     const std::vector<std::string>& inputs) {
    if (IsStandardStream(out)) return CheckStandardOutput();
    std::error_code ec;
    if (std::filesystem::is_directory(out, ec)) {
        Fail(out, "is a directory; give the name of the file to write");
        return false;
    }
    // With no file there, nothing can be lost, and only the name is left to test.
    if (!std::filesystem::exists(out, ec)) return CheckName(command, out, OutputFormat::kFlic);
    // A slip of the command line (the output named where an input was meant) must not cost
    // the input.
    for (const std::string& input : inputs) {
        // An input that cannot be looked up sets ec and counts as a different file.
        if (std::filesystem::equivalent(out, input, ec)) {
            Fail(out, command == "convert"
                          ? "is the input file; convert writes a new file (see 'flic pack')"
                      : command == "pack" ? "is FILE itself; leave OUT out to pack FILE in place"
                                          : "is one of the images; not replaced");
            return false;
        }
    }
    // Only a FLIC file is replaced; a device, a FIFO or a socket is written through.
    if (std::filesystem::is_regular_file(out, ec) && !IsFlicFile(out)) {
        Fail(out, "exists and is not a FLIC file; not replaced");
        return false;
    }
    return CheckName(command, out, OutputFormat::kFlic);
}

AnimationFormat FormatForPath(const std::string& path) {
    const size_t n = path.size();
    // The length test keeps the pointer inside the string for names shorter than four characters.
    if (n >= 4 && strcasecmp(path.c_str() + n - 4, ".fli") == 0) return AnimationFormat::kFli;
    return AnimationFormat::kFlc;
}

const char* FormatName(AnimationFormat format) {
    return format == AnimationFormat::kFli ? "FLI" : "FLC";
}
