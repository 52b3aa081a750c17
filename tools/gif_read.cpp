/*
 * Decodes a GIF through giflib into full-screen pages, one per call. Open must succeed first: it
 * checks the screen size and clears an RGBA canvas and an index canvas of the same area. Next then
 * walks the records, holding the latest graphics control values in the pending members, until an
 * image sends it to ReadImage. That undoes the frame before through Dispose, draws the new one on
 * both canvases and returns either stored indices with their table or a colour reduction of the
 * RGBA. ReadGifDelays is a separate pass with a handle of its own.
 */
#include "tools/gif_read.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kColours = 256;
// A screen is held as RGBA twice over (for "restore previous") plus its indices: 64 million
// pixels is already 576 MB, and larger than any page a FLIC file is made of in practice.
constexpr uint64_t kMaxScreenPixels = uint64_t{1} << 26;
// Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// Pairs entry by entry with kPassStart, and together they reach each row once: a frame of 10 rows
// arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr int kPassStep[4] = {8, 8, 4, 2};

}  // namespace

// A file that cannot be opened or holds fewer than six bytes counts as not a GIF, without an error
// of its own.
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

// GifErrorString gives null for a code it does not know, and 0 is one of those, so the fallback
// words also serve failures for which giflib set no error.
std::string GifWords(int code) {
    const char* words = GifErrorString(code);
    if (words == nullptr || *words == '\0') return "the file is cut short or damaged";
    return words;
}

}  // namespace

// Returns false in every case, so a caller can report and leave with one return statement.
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
    // The product is taken in 64 bits because two 16-bit GIF sides can overflow an int: 65535 x
    // 65535 is about 4.29 billion. A screen of 8192 x 8192 is exactly the limit and passes; 8193 x
    // 8192 is refused before the canvases are allocated.
    if (gif_->SWidth <= 0 || gif_->SHeight <= 0 ||
        static_cast<uint64_t>(gif_->SWidth) * static_cast<uint64_t>(gif_->SHeight) >
            kMaxScreenPixels) {
        *error = "GIF screen of " + std::to_string(gif_->SWidth) + " x " +
                 std::to_string(gif_->SHeight) + " cannot be a page";
        return false;
    }
    width_ = static_cast<uint32_t>(gif_->SWidth);
    height_ = static_cast<uint32_t>(gif_->SHeight);
    // Alpha 0 means nothing has been drawn there yet. The screen's background colour is not
    // painted, so ReadImage can tell bare pixels from drawn ones.
    canvas_.assign(4 * static_cast<size_t>(width_) * height_, 0);
    indexCanvas_.assign(static_cast<size_t>(width_) * height_, 0);
    return true;
}

// Applies the disposal of the frame drawn last, just before the next one is drawn. The stored
// rectangle is already clipped to the screen, so the clearing stays inside the canvas. Clearing
// leaves indexCanvas_ as it was; the alpha of 0 is what tells ReadImage that those indices no
// longer count.
void GifReader::Dispose() {
    if (lastDisposal_ == DISPOSE_BACKGROUND) {
        for (int y = lastTop_; y < lastTop_ + lastHeight_; ++y) {
            std::memset(canvas_.data() + 4 * (static_cast<size_t>(y) * width_ + lastLeft_), 0,
                        4 * static_cast<size_t>(lastWidth_));
        }
    } else if (lastDisposal_ == DISPOSE_PREVIOUS && saved_.size() == canvas_.size()) {
        canvas_ = saved_;
        indexCanvas_ = savedIndex_;
    }
    // Reset at once, so that a disposal is carried out a single time even if the next frame then
    // fails to decode.
    lastDisposal_ = 0;
}

// False with an empty error is the end of the animation, whether by the terminator or by a file
// cut after at least one frame; the latter also sets cutShort_. False with words in error is a
// failure.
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
        // giflib hands over a sub-block with its length in block[0] and the data from block[1] on.
        // If several control extensions come before one image, the last valid one counts.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                pendingDisposal_ = control.DisposalMode;
                pendingTransparent_ = control.TransparentColor;
                pendingDelay_ = static_cast<uint16_t>(std::clamp(control.DelayTime, 0, 65535));
            }
        }
        // The remaining sub-blocks have to be read even when the extension is of no interest,
        // because the next record begins after the last of them; giflib sets block to null there.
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
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->Colors == nullptr) {
        *error = "GIF frame " + std::to_string(frames_ + 1) + " has no colour table";
        return false;
    }
    if (desc.Width <= 0 || desc.Height <= 0) {
        *error = "GIF frame " + std::to_string(frames_ + 1) + " is empty";
        return false;
    }
    // This has to come before the copy into saved_: what "restore previous" brings back is the
    // canvas after the earlier frame's disposal and before this frame's drawing.
    Dispose();
    const int disposal = pendingDisposal_;
    const int transparent = pendingTransparent_;
    out->delayHundredths = pendingDelay_;
    // Control values hold for one image only. Without a new extension the next frame gets no
    // disposal, no delay and transparent index -1, which no 8-bit index can equal.
    pendingDisposal_ = 0;
    pendingTransparent_ = -1;
    pendingDelay_ = 0;
    if (disposal == DISPOSE_PREVIOUS) {
        saved_ = canvas_;
        savedIndex_ = indexCanvas_;
    }

    // The frame's rectangle clipped to the screen. Rows are drawn as they are decoded, so a
    // frame declared larger than the screen costs one row of memory, not its whole area.
    const int left = std::clamp(desc.Left, 0, static_cast<int>(width_));
    const int top = std::clamp(desc.Top, 0, static_cast<int>(height_));
    const int right = std::clamp(desc.Left + desc.Width, 0, static_cast<int>(width_));
    const int bottom = std::clamp(desc.Top + desc.Height, 0, static_cast<int>(height_));
    std::vector<GifPixelType> row(static_cast<size_t>(desc.Width));
    auto drawRow = [&](int frameRow) {
        const int y = desc.Top + frameRow;
        if (y < top || y >= bottom) return;
        for (int x = left; x < right; ++x) {
            const uint8_t index = row[static_cast<size_t>(x - desc.Left)];
            // Both canvases keep what earlier frames left here, so the index and the colour of a
            // pixel stay in step.
            if (index == transparent) continue;
            indexCanvas_[static_cast<size_t>(y) * width_ + x] = index;
            uint8_t* pixel = canvas_.data() + 4 * (static_cast<size_t>(y) * width_ + x);
            // An index beyond the colour table is drawn as opaque black, which agrees with the
            // zero filling of the table built further down.
            if (index < map->ColorCount) {
                pixel[0] = map->Colors[index].Red;
                pixel[1] = map->Colors[index].Green;
                pixel[2] = map->Colors[index].Blue;
            } else {
                pixel[0] = pixel[1] = pixel[2] = 0;
            }
            pixel[3] = 0xFF;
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
    // Recorded only once the whole frame is drawn, for the Dispose call that the next image makes.
    lastLeft_ = left;
    lastTop_ = top;
    lastWidth_ = right - left;
    lastHeight_ = bottom - top;
    lastDisposal_ = disposal;

    // When every pixel of the picture is what this frame's colour table gives for the index
    // last drawn there (as when each frame stores what changed in the same colours), those
    // indices and that table are the page, exactly as stored.
    std::vector<uint8_t> table(3 * kColours, 0);
    const int count = std::min(map->ColorCount, kColours);
    for (int i = 0; i < count; ++i) {
        table[3 * i] = map->Colors[i].Red;
        table[3 * i + 1] = map->Colors[i].Green;
        table[3 * i + 2] = map->Colors[i].Blue;
    }
    bool indexed = true;
    // Stops at the first pixel that does not fit. A pixel drawn as index 5 under an earlier
    // frame's red fails if this frame's table has blue at 5, and so does a pixel with alpha 0.
    for (size_t i = 0; indexed && i < indexCanvas_.size(); ++i) {
        const uint8_t* pixel = canvas_.data() + 4 * i;
        indexed = pixel[3] == 0xFF && std::memcmp(pixel, &table[3 * indexCanvas_[i]], 3) == 0;
    }
    out->note.clear();
    if (indexed) {
        IndexedImage& image = out->image;
        image.width = width_;
        image.height = height_;
        image.pixels = indexCanvas_;
        image.paletteRgb = std::move(table);
        image.colours = count;
        return true;
    }
    // Pages that mix colours of several tables or have bare pixels end up here, and are turned
    // from RGBA into an indexed picture.
    const std::string what = path_ + " frame " + std::to_string(frames_);
    if (!ReduceRgba(canvas_, width_, height_, what, &out->image, &out->note, error)) return false;
    // A composite that needed no reduction is not worth a note for every frame.
    if (out->image.colours <= kColours && out->note.find("kept exactly") != std::string::npos) {
        out->note.clear();
    }
    return true;
}

// Gives one delay per complete image, 0 where no control extension came before it. Only a file
// that cannot be opened is a failure: damage later on ends the list and still returns true with
// the delays found so far.
bool ReadGifDelays(const std::string& path, std::vector<uint16_t>* hundredths, std::string* error) {
    hundredths->clear();
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        *error = "cannot read GIF: " + GifWords(code);
        return false;
    }
    // Closes the handle on each of the many returns below.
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
            // Steps over the compressed blocks without decoding them. The delay is added only
            // after the last block, so an image that is cut off has no entry.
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
