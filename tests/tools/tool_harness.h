// Running the built flic command and handling the PNG files it reads and writes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace flictools {

using Bytes = std::vector<uint8_t>;

struct ToolRun {
    int status = -1;     // exit status, -1 when the process did not exit normally
    std::string output;  // stdout and stderr together
};
// Runs build/flic with the arguments (each quoted for the shell).
ToolRun RunFlic(const std::vector<std::string>& args);

// The same with standard output and standard error kept apart.
struct SplitRun {
    int status = -1;
    std::string out;
    std::string err;
};
SplitRun RunFlicSplit(const std::vector<std::string>& args);

// A shell command line: output and errors together, or standard output only.
ToolRun RunShell(const std::string& command);
ToolRun RunShellStdout(const std::string& command);
// build/flic and the arguments, quoted for the shell.
std::string FlicCommandLine(const std::vector<std::string>& args);
std::string FlicPath();

// A palettised PNG read back exactly: indices and the PLTE entries.
struct PalettisedPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;      // width x height indices
    Bytes paletteRgb;  // 768 bytes, entries past the PLTE are 0
    int entries = 0;
};
PalettisedPng ReadPalettisedPng(const std::string& path);

// PNG writers for test inputs: a palettised one with `entries` colours, and true-colour ones
// ("RGB" 3 bytes, "RGBA" 4 bytes, "grey" 1 byte a pixel).
// `alpha`, when given, becomes the tRNS opacities of the first entries.
void WritePalettisedPngFile(const std::string& path, uint32_t width, uint32_t height,
                            const Bytes& pixels, const Bytes& paletteRgb, int entries,
                            const Bytes& alpha = {});
void WriteTrueColourPngFile(const std::string& path, uint32_t width, uint32_t height,
                            const Bytes& samples, const std::string& kind);

// Any PNG read back as 8-bit RGB (alpha dropped).
struct RgbPng {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgb;
};
RgbPng ReadRgbPng(const std::string& path);

// The expected MD5s of every page of the samples: file -> pages (index MD5, palette MD5).
struct ExpectedPage {
    std::string indexMd5;
    std::string paletteMd5;
};
const std::map<std::string, std::vector<ExpectedPage>>& ExpectedPages();

bool Contains(const std::string& text, const std::string& part);

// What the tests' minimal player (tests/tools/readers/minimal_player.py), which knows only the
// chunks of the file's own type, shows of a file: every page, then the closing frame when the
// file has one, as MD5s of the indices and of the colours shifted right by `shift`; or why it
// refused the file.
struct MinimalPlay {
    bool played = false;
    std::vector<ExpectedPage> frames;
    std::string refusal;
};
MinimalPlay PlayMinimally(const std::string& file, int shift, bool fliColour256 = false);

// An FLC file of `pages` full pages of noise from `seed` (a palette chunk of its own and an
// FLI_COPY each), 70 ms a page; every byte of it is a page's. `pictures`, when given, receives
// the pages' pixels.
Bytes NoiseFlic(uint16_t width, uint16_t height, int pages, uint32_t seed,
                std::vector<Bytes>* pictures = nullptr);

}  // namespace flictools
