/*
 * Runs the flic program and other shell commands for the tests, and reads, writes and builds the
 * files they compare. Command lines are made by quoting each argument, run through popen, and
 * returned as output with an exit status; RunFlic merges both streams, while RunFlicSplit sends
 * errors through a temporary file to keep them apart. The PNG helpers use libpng directly, so
 * images are judged without the tool's own code. Readers report failure through an ok flag that
 * callers must check, whereas writers throw. The remaining functions supply expected page
 * checksums, run a separate Python player and make FLIC files of seeded noise.
 */
#include "tests/tools/tool_harness.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_support.h"

namespace flictools {

namespace {

// Makes any argument one literal shell word. A single quote cannot be escaped inside single
// quotes, so it closes them, adds \' and opens them again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// libpng's read, kept free of objects with destructors because errors arrive by longjmp.
bool ReadWithLibpng(std::FILE* file, PalettisedPng* out) {
    // No error handlers are passed, so libpng uses its own, which print a message and jump back to
    // the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Control returns here with a non-zero value when any later libpng call fails, so this branch
    // cleans up for the whole function.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // PACKING spreads indices of 1, 2 or 4 bits to one byte per pixel, which the indexing by x
    // below depends on.
    png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // The rows belong to the libpng structures and go away with them, so the pixels are copied out
    // before the destroy call.
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    for (uint32_t y = 0; y < out->height; ++y) {
        for (uint32_t x = 0; x < out->width; ++x) {
            out->pixels[static_cast<size_t>(y) * out->width + x] = rows[y][x];
        }
    }
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    // Room for 256 colours whatever the file holds, with unused ones left black. The real number
    // is kept in entries: a file with 2 colours still gives 768 bytes, of which the first 6 come
    // from it.
    out->paletteRgb.assign(768, 0);
    for (int i = 0; i < count && i < 256; ++i) {
        out->paletteRgb[3 * i] = palette[i].red;
        out->paletteRgb[3 * i + 1] = palette[i].green;
        out->paletteRgb[3 * i + 2] = palette[i].blue;
    }
    out->entries = count;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Writes 8 bits per sample in all cases. Palette and transparency are optional and have to be set
// before png_write_info, which writes the chunks that come ahead of the image data.
bool WriteWithLibpng(std::FILE* file, uint32_t width, uint32_t height, int colourType,
                     png_bytep* rows, const png_color* palette, int entries,
                     const Bytes* alpha = nullptr) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette != nullptr) png_set_PLTE(png, info, palette, entries);
    if (alpha != nullptr) {
        png_set_tRNS(png, info, alpha->data(), static_cast<int>(alpha->size()), nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The samples must hold height rows of width * bytesPerPixel bytes without padding, as the length
// is not checked here.
void WritePng(const std::string& path, uint32_t width, uint32_t height, int colourType,
              const Bytes& samples, size_t bytesPerPixel, const std::vector<png_color>* palette,
              const Bytes* alpha = nullptr) {
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows point into the caller's buffer and nothing is copied. The cast is there because
        // libpng's row type is not const. With 4 RGB pixels a row, row 2 starts at byte 24.
        rows[y] = const_cast<png_bytep>(samples.data() + bytesPerPixel * width * y);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    const bool ok = WriteWithLibpng(file, width, height, colourType, rows.data(),
                                    palette ? palette->data() : nullptr,
                                    palette ? static_cast<int>(palette->size()) : 0, alpha);
    // Closed before the result is looked at, so the throw below does not leave the file open.
    std::fclose(file);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Both streams arrive in one string, which suits searches for a message but cannot tell where it
// was printed. There is no time limit here.
ToolRun RunFlic(const std::vector<std::string>& args) {
    return RunShellStdout(FlicCommandLine(args) + " 2>&1");
}

// If the file cannot be opened the result is returned as constructed; otherwise ok tells whether
// libpng read it as a palette image.
PalettisedPng ReadPalettisedPng(const std::string& path) {
    PalettisedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    out.ok = ReadWithLibpng(file, &out);
    std::fclose(file);
    return out;
}

// The palette needs 3 * entries bytes, red, green and blue in turn. An empty alpha means that no
// transparency chunk is written.
void WritePalettisedPngFile(const std::string& path, uint32_t width, uint32_t height,
                            const Bytes& pixels, const Bytes& paletteRgb, int entries,
                            const Bytes& alpha) {
    std::vector<png_color> palette(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        palette[i] = png_color{paletteRgb[3 * i], paletteRgb[3 * i + 1], paletteRgb[3 * i + 2]};
    }
    WritePng(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, 1, &palette,
             alpha.empty() ? nullptr : &alpha);
}

RgbPng ReadRgbPng(const std::string& path) {
    RgbPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return out;
    }
    png_init_io(png, file);
    // The transforms bring palette, 16-bit and alpha images down to three bytes per pixel. Grey is
    // not turned into RGB.
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_STRIP_16 |
                     PNG_TRANSFORM_PACKING,
                 nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Accepts the image only if a row is exactly three bytes per pixel. A grey image 10 wide has
    // rows of 10 bytes and not 30, so ok is not set for it.
    if (rowBytes == 3 * static_cast<size_t>(out.width)) {
        for (uint32_t y = 0; y < out.height; ++y) {
            out.rgb.insert(out.rgb.end(), rows[y], rows[y] + rowBytes);
        }
        out.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// The redirection is added to the end of the text, so in a list such as "a; b" it applies to b
// alone. Commands that need it for the whole list have to be grouped in braces.
ToolRun RunShell(const std::string& command) {
    ToolRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, which no normal exit can produce.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each argument is quoted, so redirections, pipes and & must be appended to the result by the
// caller.
std::string FlicCommandLine(const std::vector<std::string>& args) {
    std::string command = Quoted(FlicPath());
    for (const std::string& a : args) {
        command += ' ';
        command += Quoted(a);
    }
    return command;
}

// The folder is fixed when the tests are compiled, so they run the program from that build and not
// one found on the PATH.
std::string FlicPath() {
    return std::string(FLIC_BUILD_DIR) + "/flic";
}

SplitRun RunFlicSplit(const std::vector<std::string>& args) {
    SplitRun run;
    char errName[] = "/tmp/flic-stderr-XXXXXX";
    // Creates the file under a unique name, which lets tests run side by side. The descriptor is
    // closed at once because the shell opens the file again by name.
    const int fd = mkstemp(errName);
    if (fd < 0) return run;
    close(fd);
    const ToolRun out = RunShellStdout(FlicCommandLine(args) + " 2>" + Quoted(errName));
    run.status = out.status;
    run.out = out.output;
    std::ifstream err(errName);
    std::stringstream text;
    // If nothing was written to standard error, this inserts no characters and text stays empty,
    // which gives the empty err that the tests of --quiet expect.
    text << err.rdbuf();
    run.err = text.str();
    std::remove(errName);
    return run;
}

// Leaves standard error alone unless the command redirects it, so the output can be binary file
// data. It is appended by length, which keeps zero bytes intact.
ToolRun RunShellStdout(const std::string& command) {
    ToolRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The kind sets the colour type together with the bytes per pixel, 3, 4 or 1, and samples must be
// laid out to match. Any other kind throws before a file is made.
void WriteTrueColourPngFile(const std::string& path, uint32_t width, uint32_t height,
                            const Bytes& samples, const std::string& kind) {
    if (kind == "RGB") {
        WritePng(path, width, height, PNG_COLOR_TYPE_RGB, samples, 3, nullptr);
    } else if (kind == "RGBA") {
        WritePng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, samples, 4, nullptr);
    } else if (kind == "grey") {
        WritePng(path, width, height, PNG_COLOR_TYPE_GRAY, samples, 1, nullptr);
    } else {
        throw std::invalid_argument("unknown PNG kind " + kind);
    }
}

const std::map<std::string, std::vector<ExpectedPage>>& ExpectedPages() {
    // Built once, on the first call, by turning the shared sample table into this harness's own
    // page type. Later calls return the same map.
    static const std::map<std::string, std::vector<ExpectedPage>> table = [] {
        std::map<std::string, std::vector<ExpectedPage>> pages;
        for (const auto& [file, expected] : flictest::ExpectedSamplePages()) {
            for (const flictest::ExpectedSamplePage& p : expected) {
                pages[file].push_back({p.pictureMd5, p.paletteMd5});
            }
        }
        return pages;
    }();
    return table;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

MinimalPlay PlayMinimally(const std::string& file, int shift, bool fliColour256) {
    const std::string player =
        std::string(FLIC_SOURCE_DIR) + "/tests/tools/readers/minimal_player.py";
    const ToolRun run = RunShell(Quoted(player) + " " + Quoted(file) + " " + std::to_string(shift) +
                                 (fliColour256 ? " --fli-colour-256" : "") + " 2>&1");
    MinimalPlay play;
    // Any status but 0 counts as a refusal, and the player's own output becomes the reason. Fixed
    // text stands in when it printed nothing, so refusal is not left empty.
    play.played = run.status == 0;
    if (!play.played) {
        play.refusal = run.output.empty() ? "the player did not run" : run.output;
        return play;
    }
    // Each frame is two words, the checksum of the indices and that of the palette. Reading stops
    // at the first pair that is not complete.
    std::istringstream lines(run.output);
    ExpectedPage frame;
    while (lines >> frame.indexMd5 >> frame.paletteMd5) play.frames.push_back(frame);
    return play;
}

// The same seed and sizes give the same bytes on each run, as the sequence of mt19937 is fixed by
// the standard. Every page carries a full palette and an uncompressed picture, so no page depends
// on the one before.
Bytes NoiseFlic(uint16_t width, uint16_t height, int pages, uint32_t seed,
                std::vector<Bytes>* pictures) {
    std::mt19937 random(seed);
    std::vector<Bytes> records;
    for (int p = 0; p < pages; ++p) {
        Bytes palette(768);
        // Keeps the low 8 bits of each number. The palette is drawn before the pixels, and
        // changing that order would change every file made from a given seed.
        for (uint8_t& b : palette) b = static_cast<uint8_t>(random());
        Bytes pixels(static_cast<size_t>(width) * height);
        for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
        // Pictures are added behind whatever the caller's vector already holds, in page order;
        // null means they are not wanted.
        if (pictures != nullptr) pictures->push_back(pixels);
        records.push_back(
            flictest::Frame({flictest::FullPaletteChunk(palette), flictest::CopyChunk(pixels)}));
    }
    flictest::HeaderFields fields;
    // The header field has 16 bits, so pages must not exceed 65535, or the count would wrap and
    // disagree with the records.
    fields.frames = static_cast<uint16_t>(pages);
    fields.width = width;
    fields.height = height;
    fields.speed = 70;
    return flictest::FlicFile(fields, records);
}

}  // namespace flictools
