#include "tests/tools/gif_fixtures.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace flictools {

namespace {

ColorMapObject* MakeMap(const Bytes& rgb) {
    const int count = static_cast<int>(rgb.size() / 3);
    std::vector<GifColorType> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return GifMakeMapObject(count, colours.data());
}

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
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) throw std::runtime_error("cannot create " + path);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(globalRgb);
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
            std::memcpy(row.data(), f.pixels.data() + static_cast<size_t>(y) * f.width, row.size());
            ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
        }
        // giflib keeps its copy of a frame's table until the file is closed and drops it
        // unfreed when the next frame brings its own: let it go once the frame is written.
        if (gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        throw std::runtime_error("cannot write " + path);
}

GifContents ReadGifFile(const std::string& path) {
    GifContents out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.globalRgb = MapBytes(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GifContents::Frame frame{image.ImageDesc.Left,
                                 image.ImageDesc.Top,
                                 image.ImageDesc.Width,
                                 image.ImageDesc.Height,
                                 {},
                                 MapBytes(image.ImageDesc.ColorMap),
                                 -1,
                                 -1};
        frame.pixels.assign(image.RasterBits,
                            image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.disposal = control.DisposalMode;
        }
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
    out.ok = true;
    return out;
}

}  // namespace flictools
