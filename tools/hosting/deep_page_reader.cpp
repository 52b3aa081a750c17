/*
 * Replays a deep-colour FLC through decoder_ and hands its pages on as RGB, which the free
 * functions then turn into indices with a palette. Begin comes first, because FillInfo, Load and
 * LayoutWords read the decoder's canvas. A loaded page holds RGB and no indices; MapDeepPage and
 * IndexDeepPage widen it to RGBA, and on success swap the RGB for indices and palette.
 */
#include "tools/hosting/deep_page_reader.h"

#include <cstring>

#include "container/deep_colour.h"
#include "container/file_io.h"
#include "tools/images/image.h"
#include "tools/images/quantize.h"

bool DeepPageReader::IsDeep(int32_t file, FlicHeader* header) {
    // The order matters: the layout is looked up from a header that was read successfully, and a
    // failed read counts as not deep.
    return ReadFileHeader(file, header) == RESULT_SUCCESS &&
           DeepLayoutOf(*header) != DeepLayout::kNone;
}

Result DeepPageReader::Begin(const FlicHeader& header, int32_t file) {
    header_ = header;
    return decoder_.Begin(header, file);
}

void DeepPageReader::FillInfo(FileInfoRecord* info) const {
    static constexpr char kCompression[] = "Raw, RLE, Delta.";
    // sizeof counts the terminating zero, so the copy below ends the text: 16 characters, 17
    // bytes.
    static_assert(sizeof(kCompression) <= kCompressionTextSize);
    info->format = FORMAT_FLC;
    info->width = header_.width;
    info->height = header_.height;
    info->bitsPerPixel = static_cast<int32_t>(DeepLayoutBits(decoder_.canvas().layout()));
    info->imageSize = static_cast<int32_t>(uint32_t{header_.width} * header_.height *
                                           decoder_.canvas().pixelBytes());
    info->pageNumber = 1;
    info->totalPages = header_.frames;
    info->width2 = header_.width;
    info->height2 = header_.height;
    std::memcpy(info->compression, kCompression, sizeof(kCompression));
}

Result DeepPageReader::Load(int32_t page, LoadedPicture* out) {
    // Tested before the cast, which would turn -1 into page 4294967295.
    if (page < 1) return RESULT_BAD_FORMAT;
    const Result r = decoder_.DecodeToPage(static_cast<uint32_t>(page));
    if (r != RESULT_SUCCESS) return r;
    const DeepCanvas& canvas = decoder_.canvas();
    out->width = canvas.width();
    out->height = canvas.height();
    // `out` may still hold an earlier page's indices and palette, which would not belong to the
    // new RGB.
    out->pixels.clear();
    out->paletteRgb.clear();
    // Rows are packed without padding, as DeepPageRgba expects: at width 320 a row takes 960 bytes
    // and row 2 starts at 1920.
    const size_t rowBytes = size_t{canvas.width()} * 3;
    out->rgb.resize(rowBytes * canvas.height());
    for (uint32_t y = 0; y < canvas.height(); ++y) {
        canvas.RowToRgb(y, out->rgb.data() + rowBytes * y, 3);
    }
    // Every kind of FLC counts its delay in milliseconds.
    out->delay = header_.speed;
    return RESULT_SUCCESS;
}

std::string DeepPageReader::LayoutWords() const {
    switch (decoder_.canvas().layout()) {
        case DeepLayout::kRgb555:
            return "5-5-5 RGB words";
        case DeepLayout::kRgb565:
            return "5-6-5 RGB words";
        case DeepLayout::kBgr24:
            return "8-bit blue, green, red";
        case DeepLayout::kNone:
            break;
    }
    return "palette indices";
}

std::vector<uint8_t> DeepPageRgba(const LoadedPicture& page) {
    const size_t pixels = size_t{page.width} * page.height;
    std::vector<uint8_t> rgba(4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        // Pixel 2 goes from rgb[6..8] to rgba[8..10], with its alpha at 11. The page must still
        // have its RGB, so one already mapped or indexed cannot come here.
        std::memcpy(&rgba[4 * i], &page.rgb[3 * i], 3);
        rgba[4 * i + 3] = 0xFF;
    }
    return rgba;
}

bool MapDeepPage(SharedPalette* palette, LoadedPicture* page, std::string* error) {
    IndexedImage image;
    // A failure returns before the page is touched, so its RGB remains.
    if (!palette->Map(DeepPageRgba(*page), page->width, page->height, &image, error)) return false;
    page->pixels = std::move(image.pixels);
    page->paletteRgb = std::move(image.paletteRgb);
    page->paletteRgb.resize(kPageColourBytes, 0);
    page->rgb.clear();
    return true;
}

bool IndexDeepPage(LoadedPicture* page, bool* reduced, std::string* error) {
    const std::vector<uint8_t> rgba = DeepPageRgba(*page);
    IndexedImage image;
    std::string note;
    // The note is the sole sign of how the colours were reduced: `*reduced` is set from whether it
    // mentions libimagequant, and stays unwritten on failure.
    if (!ReduceRgba(rgba, page->width, page->height, "page", &image, &note, error)) return false;
    *reduced = note.find("libimagequant") != std::string::npos;
    page->pixels = std::move(image.pixels);
    page->paletteRgb = std::move(image.paletteRgb);
    page->paletteRgb.resize(kPageColourBytes, 0);
    page->rgb.clear();
    return true;
}
