/*
 * Writes GIFs frame by frame through giflib's encoder, reads them back into plain structs, and
 * turns those into the full-screen pictures a viewer would see. A second group of functions runs
 * external programs through the shell and parses their text output into one entry per frame. Both
 * groups meet in MD5 strings: hashing composed or exported pictures gives values that can be
 * compared with what ffmpeg and Pillow report. No state is shared between calls except the files
 * on disk. Writing throws on failure, while the readers return an empty or not-ok result.
 */
#include "tests/tools/gif_fixtures.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tests/support/test_support.h"

namespace flictools {

namespace {

// giflib copies the colours, so the local vector may go, but the caller owns the returned map and
// must release it with GifFreeMapObject. The entry count must be a power of two, or giflib returns
// null.
ColorMapObject* MakeMap(const Bytes& rgb) {
    const int count = static_cast<int>(rgb.size() / 3);
    std::vector<GifColorType> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return GifMakeMapObject(count, colours.data());
}

// A null map gives an empty table, which is how a frame without its own colours is recognised
// later.
Bytes MapBytes(const ColorMapObject* map) {
    Bytes rgb;
    if (map == nullptr) return rgb;
    for (int i = 0; i < map->ColorCount; ++i) {
        rgb.insert(rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    return rgb;
}

}  // namespace

void WriteGifFile(const std::string& path, int width, int height, const Bytes& globalRgb,
                  const std::vector<GifFixtureFrame>& frames) {
    int error = 0;
    // The false argument lets an existing file be overwritten.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) throw std::runtime_error("cannot create " + path);
    // Graphics control extensions belong to GIF89, and the version goes out with the screen
    // descriptor, so it has to be set before that call.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(globalRgb);
    // From here on `ok` holds the first failure: later writes are skipped through &&, but control
    // still reaches the close at the end. giflib keeps its own copy of the map, so ours is freed
    // either way.
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const GifFixtureFrame& f : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = f.disposal;
        control.DelayTime = f.delay;
        control.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                    extension) == GIF_OK;
        ColorMapObject* local = f.localRgb.empty() ? nullptr : MakeMap(f.localRgb);
        ok = ok &&
             EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
        if (local != nullptr) GifFreeMapObject(local);
        // Interlaced rows are stored every 8th from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1.
        std::vector<int> order;
        // With a height of 10 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. giflib
        // writes lines in the order it gets them, so the reordering has to happen here.
        if (f.interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int y = start; y < f.height; y += step) order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        Bytes row(static_cast<size_t>(f.width));
        for (int y : order) {
            if (!ok) break;
            // EGifPutLine takes a non-const pointer and may mask the indices in place, so each row
            // goes through a copy. `pixels` must hold width x height bytes.
            std::memcpy(row.data(), f.pixels.data() + static_cast<size_t>(y) * f.width, row.size());
            ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
        }
    }
    // The close comes first in the condition so that it runs, and releases the handle, even when
    // an earlier write failed.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        throw std::runtime_error("cannot write " + path);
}

GifContents ReadGifFile(const std::string& path) {
    GifContents out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return out;
    // Decodes the whole file into memory and puts interlaced rows back into top-to-bottom order,
    // so pixels compare directly with those given to WriteGifFile.
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.globalRgb = MapBytes(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The three -1 values are delay, disposal and transparent; they stay when the frame has no
        // graphics control extension.
        GifContents::Frame frame{image.ImageDesc.Left,
                                 image.ImageDesc.Top,
                                 image.ImageDesc.Width,
                                 image.ImageDesc.Height,
                                 {},
                                 MapBytes(image.ImageDesc.ColorMap),
                                 -1,
                                 -1,
                                 -1};
        // Copied out because closing the file frees the raster.
        frame.pixels.assign(image.RasterBits,
                            image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
            frame.transparent = control.TransparentColor;
        }
        // The repeat count sits in the sub-block after the application identifier, hence the look
        // at pairs of neighbours. It is little-endian after one leading byte: bytes 1, 5, 1 give 5
        // + 256 = 261.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3) {
                out.hasLoop = true;
                out.loopCount = next.Bytes[1] | next.Bytes[2] << 8;
            }
        }
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    // Set last, so that `ok` means every frame was read.
    out.ok = true;
    return out;
}

std::vector<Bytes> ComposeGifFrames(const GifContents& gif) {
    std::vector<Bytes> shown;
    Bytes screen(4 * static_cast<size_t>(gif.width) * gif.height, 0);
    for (const GifContents::Frame& f : gif.frames) {
        const Bytes& table = f.localRgb.empty() ? gif.globalRgb : f.localRgb;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const uint8_t index = f.pixels[static_cast<size_t>(y) * f.width + x];
                // A `transparent` of -1 never equals an unsigned index, so such a frame is opaque.
                // Skipped pixels keep what earlier frames drew, and parts past the right or bottom
                // edge are clipped.
                if (index == f.transparent || f.left + x >= gif.width || f.top + y >= gif.height) {
                    continue;
                }
                uint8_t* pixel =
                    &screen[4 * (static_cast<size_t>(f.top + y) * gif.width + f.left + x)];
                std::memcpy(pixel, &table[3 * static_cast<size_t>(index)], 3);
                pixel[3] = 255;
            }
        }
        // The picture is taken before disposal, which affects only what the next frame is drawn
        // over. Any disposal other than 2 leaves the screen as it is.
        shown.push_back(screen);
        if (f.disposal == 2) {
            for (int y = f.top; y < f.top + f.height && y < gif.height; ++y) {
                for (int x = f.left; x < f.left + f.width && x < gif.width; ++x) {
                    std::memset(&screen[4 * (static_cast<size_t>(y) * gif.width + x)], 0, 4);
                }
            }
        }
    }
    return shown;
}

namespace {

// A final newline adds no empty line: "a\nb\n" gives "a" and "b". Without one, `end` is npos and
// substr stops at the end of the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Wraps a path as one shell word; the text must contain no single quote itself.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Pillow as Debian installs it, whatever python3 comes first on the PATH.
constexpr const char* kPillowPython = "/usr/bin/python3";

}  // namespace

std::vector<std::string> FfmpegFrameMd5s(const std::string& path, const std::string& pixelFormat) {
    const ToolRun run =
        RunShellStdout("ffmpeg -v error -i " + Quoted(path) + " -fps_mode passthrough -pix_fmt " +
                       pixelFormat + " -f framemd5 - 2>/dev/null");
    std::vector<std::string> md5s;
    if (run.status != 0) return md5s;
    for (const std::string& line : Lines(run.output)) {
        // framemd5 starts its header lines with '#'. In the others the hash is the last of several
        // comma-separated fields, hence the search from the right.
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.rfind(", ");
        if (comma != std::string::npos) md5s.push_back(line.substr(comma + 2));
    }
    return md5s;
}

std::vector<std::string> PillowFrameMd5s(const std::string& path, const std::string& mode) {
    // The script stands inside single quotes in the shell, so its Python strings may use only
    // double quotes. `mode` is passed unquoted and must be a single plain word.
    const ToolRun run =
        RunShellStdout(std::string(kPillowPython) +
                       " -c 'import sys, hashlib\nfrom PIL import Image, ImageSequence\n"
                       "for f in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
                       "    b = bytearray(f.convert(sys.argv[2]).tobytes())\n"
                       "    if sys.argv[2] == \"RGBA\":\n"
                       "        for i in range(0, len(b), 4):\n"
                       "            if b[i + 3] == 0: b[i:i + 3] = bytes(3)\n"
                       "    print(hashlib.md5(bytes(b)).hexdigest())' " +
                       Quoted(path) + " " + mode + " 2>/dev/null");
    // A failure part way through discards the hashes already printed, so a short list is never
    // mistaken for a short animation.
    if (run.status != 0) return {};
    std::vector<std::string> md5s;
    for (const std::string& line : Lines(run.output)) {
        if (!line.empty()) md5s.push_back(line);
    }
    return md5s;
}

std::vector<int> PillowFrameDurations(const std::string& path) {
    // The frame is loaded before its info is read, because Pillow's WebP reader fills in the
    // duration on load. A frame without one prints -1.
    const ToolRun run = RunShellStdout(std::string(kPillowPython) +
                                       " -c 'import sys\nfrom PIL import Image, ImageSequence\n"
                                       "for f in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
                                       "    f.load()\n"
                                       "    print(f.info.get(\"duration\", -1))' " +
                                       Quoted(path) + " 2>/dev/null");
    std::vector<int> durations;
    if (run.status != 0) return durations;
    for (const std::string& line : Lines(run.output)) {
        // Pillow may print a float, so "100.0" becomes 100; fractions are cut off.
        if (!line.empty()) durations.push_back(static_cast<int>(std::stod(line)));
    }
    return durations;
}

std::vector<Bytes> ExportedPageRgb(const std::string& file, const std::string& scratch) {
    // Pages left from an earlier run would be counted as this file's, so the whole folder is
    // deleted first; `scratch` must hold nothing worth keeping.
    std::filesystem::remove_all(scratch);
    std::vector<Bytes> pages;
    if (RunFlic({"export", file, scratch}).status != 0) return pages;
    for (size_t i = 1;; ++i) {
        char name[32];
        // Pages count from 1 and are padded to four digits, as in page-0012.png. The first missing
        // number ends the list.
        std::snprintf(name, sizeof(name), "/page-%04zu.png", i);
        if (!std::filesystem::exists(scratch + name)) break;
        pages.push_back(ReadRgbPng(scratch + name).rgb);
    }
    std::filesystem::remove_all(scratch);
    return pages;
}

// Hashes the raw bytes, so the pictures must have the reader's layout: ComposeGifFrames output
// goes with "RGBA", ExportedPageRgb output with "RGB" or rgb24.
std::vector<std::string> FrameMd5s(const std::vector<Bytes>& pictures) {
    std::vector<std::string> md5s;
    for (const Bytes& p : pictures) md5s.push_back(flictest::MD5Hex(p));
    return md5s;
}

}  // namespace flictools
