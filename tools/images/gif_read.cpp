#include "tools/images/gif_read.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/images/image_limits.h"

namespace {

// Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

}  // namespace

bool IsGifFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char signature[6] = {};
    const size_t got = std::fread(signature, 1, sizeof(signature), file);
    std::fclose(file);
    return got == sizeof(signature) &&
           (std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0);
}

GifReader::~GifReader() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
}

namespace {

std::string GifWords(int code) {
    const char* words = GifErrorString(code);
    if (words == nullptr || *words == '\0') return "the file is cut short or damaged";
    return words;
}

}  // namespace

bool GifReader::Fail(const char* what, std::string* error) {
    *error = std::string(what) + ": " + GifWords(gif_ != nullptr ? gif_->Error : 0);
    return false;
}

bool GifReader::Open(const std::string& path, std::string* error) {
    path_ = path;
    int code = 0;
    gif_ = DGifOpenFileName(path.c_str(), &code);
    if (gif_ == nullptr) {
        *error = "cannot read GIF: " + GifWords(code);
        return false;
    }
    // The screen is every page's size: it is held as RGBA and as indices, and each frame
    // becomes a page of it.
    if (gif_->SWidth <= 0 || gif_->SHeight <= 0) {
        *error = "GIF screen of " + std::to_string(gif_->SWidth) + " x " +
                 std::to_string(gif_->SHeight) + " cannot be a page";
        return false;
    }
    const std::string refusal = PictureSizeRefusal(static_cast<uint64_t>(gif_->SWidth),
                                                   static_cast<uint64_t>(gif_->SHeight));
    if (!refusal.empty()) {
        *error = "GIF screen: " + refusal;
        return false;
    }
    width_ = static_cast<uint32_t>(gif_->SWidth);
    height_ = static_cast<uint32_t>(gif_->SHeight);
    canvas_.assign(4 * static_cast<size_t>(width_) * height_, 0);
    indexCanvas_.assign(static_cast<size_t>(width_) * height_, 0);
    return true;
}

// A pixel nothing covers is shown in the background colour: it is exact when the table holds
// that colour, and then its index is the one the table gives it.
bool GifReader::Matches(size_t pixel) const {
    const uint8_t* rgba = canvas_.data() + 4 * pixel;
    if (rgba[3] == 0) return backgroundIndex_ >= 0;
    return rgba[3] == 0xFF && std::memcmp(rgba, &table_[3 * indexCanvas_[pixel]], 3) == 0;
}

uint8_t GifReader::UncoveredIndex() const {
    return static_cast<uint8_t>(backgroundIndex_ >= 0 ? backgroundIndex_ : 0);
}

void GifReader::UseTable(const std::vector<uint8_t>& table) {
    if (counted_ && table == table_) return;
    counted_ = true;
    table_ = table;
    const Background& under = CurrentBackground();
    const uint8_t colour[3] = {under.red, under.green, under.blue};
    backgroundIndex_ = -1;
    for (int i = 0; i < kPageColours && backgroundIndex_ < 0; ++i) {
        if (std::memcmp(&table_[3 * i], colour, 3) == 0) backgroundIndex_ = i;
    }
    mismatched_ = 0;
    for (size_t i = 0; i < indexCanvas_.size(); ++i) {
        if (canvas_[4 * i + 3] == 0) indexCanvas_[i] = UncoveredIndex();
        mismatched_ += Matches(i) ? 0 : 1;
    }
}

// Only the last frame's rectangle changes, so only it is visited (and its pixels recounted).
bool GifReader::Dispose() {
    const size_t rowPixels = static_cast<size_t>(lastWidth_);
    bool changed = false;
    if (lastDisposal_ == DISPOSE_BACKGROUND) {
        for (int y = lastTop_; y < lastTop_ + lastHeight_; ++y) {
            const size_t first = static_cast<size_t>(y) * width_ + lastLeft_;
            for (size_t i = first; i < first + rowPixels && !changed; ++i) {
                changed = canvas_[4 * i + 3] != 0 || indexCanvas_[i] != UncoveredIndex();
            }
            for (size_t i = first; i < first + rowPixels; ++i) mismatched_ -= Matches(i) ? 0 : 1;
            std::memset(canvas_.data() + 4 * first, 0, 4 * rowPixels);
            std::memset(indexCanvas_.data() + first, UncoveredIndex(), rowPixels);
            for (size_t i = first; i < first + rowPixels; ++i) mismatched_ += Matches(i) ? 0 : 1;
        }
    } else if (lastDisposal_ == DISPOSE_PREVIOUS &&
               saved_.size() == 4 * rowPixels * static_cast<size_t>(lastHeight_)) {
        for (int y = 0; y < lastHeight_; ++y) {
            const size_t first = static_cast<size_t>(lastTop_ + y) * width_ + lastLeft_;
            for (size_t i = first; i < first + rowPixels; ++i) mismatched_ -= Matches(i) ? 0 : 1;
            changed = changed ||
                      std::memcmp(canvas_.data() + 4 * first, saved_.data() + 4 * rowPixels * y,
                                  4 * rowPixels) != 0 ||
                      std::memcmp(indexCanvas_.data() + first, savedIndex_.data() + rowPixels * y,
                                  rowPixels) != 0;
            std::memcpy(canvas_.data() + 4 * first, saved_.data() + 4 * rowPixels * y,
                        4 * rowPixels);
            std::memcpy(indexCanvas_.data() + first, savedIndex_.data() + rowPixels * y, rowPixels);
            for (size_t i = first; i < first + rowPixels; ++i) {
                if (canvas_[4 * i + 3] == 0) indexCanvas_[i] = UncoveredIndex();
                mismatched_ += Matches(i) ? 0 : 1;
            }
        }
    }
    lastDisposal_ = 0;
    return changed;
}

bool GifReader::Next(GifFrame* out, std::string* error) {
    error->clear();
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) != GIF_OK) {
            // A file cut after whole frames still gives those frames.
            if (frames_ > 0) {
                cutShort_ = true;
                return false;
            }
            return Fail("cannot read GIF", error);
        }
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return ReadImage(out, error);
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) != GIF_OK) {
            return Fail("cannot read a GIF extension", error);
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                pendingDisposal_ = control.DisposalMode;
                pendingTransparent_ = control.TransparentColor;
                pendingDelay_ = static_cast<uint16_t>(std::clamp(control.DelayTime, 0, 65535));
            }
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif_, &block) != GIF_OK) {
                return Fail("cannot read a GIF extension", error);
            }
        }
    }
}

bool GifReader::ReadImage(GifFrame* out, std::string* error) {
    if (DGifGetImageDesc(gif_) != GIF_OK) return Fail("cannot read a GIF frame", error);
    const GifImageDesc& desc = gif_->Image;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->Colors == nullptr) {
        *error = "GIF frame " + std::to_string(frames_ + 1) + " has no colour table";
        return false;
    }
    if (desc.Width <= 0 || desc.Height <= 0) {
        *error = "GIF frame " + std::to_string(frames_ + 1) + " is empty";
        return false;
    }
    // Whether the frame changes the page: its disposal of the frame before, its colour table
    // (the indices' colours), or a pixel it draws.
    bool changed = Dispose();
    const int disposal = pendingDisposal_;
    const int transparent = pendingTransparent_;
    out->delayHundredths = pendingDelay_;
    pendingDisposal_ = 0;
    pendingTransparent_ = -1;
    pendingDelay_ = 0;

    // The frame's colour table, against which the picture is counted as indices.
    std::vector<uint8_t> table(kPageColourBytes, 0);
    const int count = std::min(map->ColorCount, kPageColours);
    for (int i = 0; i < count; ++i) {
        table[3 * i] = map->Colors[i].Red;
        table[3 * i + 1] = map->Colors[i].Green;
        table[3 * i + 2] = map->Colors[i].Blue;
    }
    changed = changed || !counted_ || table != table_;
    UseTable(table);

    // The frame's rectangle clipped to the screen. Rows are drawn as they are decoded, so a
    // frame declared larger than the screen costs one row of memory, not its whole area.
    const int left = std::clamp(desc.Left, 0, static_cast<int>(width_));
    const int top = std::clamp(desc.Top, 0, static_cast<int>(height_));
    const int right = std::clamp(desc.Left + desc.Width, 0, static_cast<int>(width_));
    const int bottom = std::clamp(desc.Top + desc.Height, 0, static_cast<int>(height_));
    if (disposal == DISPOSE_PREVIOUS) {
        // What lies under the frame, to be put back after it.
        const size_t rowPixels = static_cast<size_t>(right - left);
        saved_.resize(4 * rowPixels * static_cast<size_t>(bottom - top));
        savedIndex_.resize(rowPixels * static_cast<size_t>(bottom - top));
        for (int y = top; y < bottom; ++y) {
            const size_t first = static_cast<size_t>(y) * width_ + left;
            std::memcpy(saved_.data() + 4 * rowPixels * (y - top), canvas_.data() + 4 * first,
                        4 * rowPixels);
            std::memcpy(savedIndex_.data() + rowPixels * (y - top), indexCanvas_.data() + first,
                        rowPixels);
        }
    }
    std::vector<GifPixelType> row(static_cast<size_t>(desc.Width));
    auto drawRow = [&](int frameRow) {
        const int y = desc.Top + frameRow;
        if (y < top || y >= bottom) return;
        for (int x = left; x < right; ++x) {
            const uint8_t index = row[static_cast<size_t>(x - desc.Left)];
            if (index == transparent) continue;
            const size_t at = static_cast<size_t>(y) * width_ + x;
            mismatched_ -= Matches(at) ? 0 : 1;
            uint8_t* pixel = canvas_.data() + 4 * (static_cast<size_t>(y) * width_ + x);
            uint8_t rgba[4] = {0, 0, 0, 0xFF};
            if (index < map->ColorCount) {
                rgba[0] = map->Colors[index].Red;
                rgba[1] = map->Colors[index].Green;
                rgba[2] = map->Colors[index].Blue;
            }
            changed = changed || indexCanvas_[at] != index || std::memcmp(pixel, rgba, 4) != 0;
            indexCanvas_[at] = index;
            std::memcpy(pixel, rgba, 4);
            mismatched_ += Matches(at) ? 0 : 1;
        }
    };
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kPassStart[pass] : 0;
        const int step = desc.Interlace ? kPassStep[pass] : 1;
        for (int y = start; y < desc.Height; y += step) {
            if (DGifGetLine(gif_, row.data(), desc.Width) != GIF_OK) {
                // A file cut inside a frame still gives the whole frames before it.
                if (gif_->Error == D_GIF_ERR_READ_FAILED && frames_ > 0) {
                    cutShort_ = true;
                    return false;
                }
                return Fail("cannot read a GIF frame", error);
            }
            drawRow(y);
        }
    }
    ++frames_;
    lastLeft_ = left;
    lastTop_ = top;
    lastWidth_ = right - left;
    lastHeight_ = bottom - top;
    lastDisposal_ = disposal;

    // When every pixel of the picture is what this frame's colour table gives for the index
    // last drawn there (as when each frame stores what changed in the same colours), those
    // indices and that table are the page, exactly as stored. The count of pixels that are not
    // is kept up to date as frames are drawn and disposed of, so a frame costs its own area
    // here, not the screen's (a new colour table costs one count over the screen).
    const bool indexed = mismatched_ == 0;
    out->note.clear();
    // The page is made as the one before was, from the same pixels and colours.
    const bool repeat = frames_ > 1 && !changed && indexed == lastIndexed_;
    lastIndexed_ = indexed;
    out->repeat = repeat;
    if (repeat) {
        out->image = IndexedImage{};
        return true;
    }
    if (indexed) {
        IndexedImage& image = out->image;
        image.width = width_;
        image.height = height_;
        image.pixels = indexCanvas_;
        image.paletteRgb = std::move(table);
        image.colours = count;
        // Pixels nothing covers are marked as the transparent input they are, as for a
        // reduced composite; the page copy above already costs a pass over the screen.
        image.clear.clear();
        const size_t pixels = static_cast<size_t>(width_) * height_;
        for (size_t i = 0; i < pixels; ++i) {
            if (canvas_[4 * i + 3] != 0) continue;
            if (image.clear.empty()) image.clear.assign(pixels, 0);
            image.clear[i] = 1;
        }
        return true;
    }
    const std::string what = path_ + " frame " + std::to_string(frames_);
    if (!ReduceRgba(canvas_, width_, height_, what, &out->image, &out->note, error)) return false;
    // A composite that needed no reduction is not worth a note for every frame.
    if (out->image.colours <= kPageColours && out->note.find("kept exactly") != std::string::npos) {
        out->note.clear();
        out->image.keptExactly = false;
    }
    return true;
}

bool ReadGifDelays(const std::string& path, std::vector<uint16_t>* hundredths, std::string* error) {
    hundredths->clear();
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        *error = "cannot read GIF: " + GifWords(code);
        return false;
    }
    struct Closer {
        GifFileType* gif;
        ~Closer() { DGifCloseFile(gif, nullptr); }
    } closer{gif};
    uint16_t pending = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return true;
        GifByteType* block = nullptr;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK || DGifGetCode(gif, &code, &block) != GIF_OK) {
                return true;
            }
            while (block != nullptr) {
                if (DGifGetCodeNext(gif, &block) != GIF_OK) return true;
            }
            hundredths->push_back(pending);
            pending = 0;
        } else if (type == EXTENSION_RECORD_TYPE) {
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return true;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    pending = static_cast<uint16_t>(std::clamp(control.DelayTime, 0, 65535));
                }
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return true;
            }
        }
    }
}
