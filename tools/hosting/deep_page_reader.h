// Pages of deep-colour FLC files (15, 16 or 24 bits, and the extended type 0xAF44), which the
// module refuses since its host's bitmaps are 8-bit: read over the format core's deep replay, on
// the handle the page reader opened, as RGB pictures.
#pragma once

#include <cstdint>
#include <string>

#include "decode/deep_frames.h"
#include "host/records.h"
#include "tools/hosting/page_picture.h"

class DeepPageReader {
  public:
    // Whether the open file's header describes a deep-colour file; `header` receives it.
    static bool IsDeep(int32_t file, FlicHeader* header);

    // The deep replay's check of the header, and its canvas.
    Result Begin(const FlicHeader& header, int32_t file);
    // What the module's file record would say of an 8-bit file: an FLC of the pages' bits.
    void FillInfo(FileInfoRecord* info) const;
    // Page `page` (1-based) as `out->rgb`, without indices or palette.
    Result Load(int32_t page, LoadedPicture* out);

    // How the pixels are stored, in words: "5-5-5 RGB words".
    std::string LayoutWords() const;
    const FlicHeader& header() const { return header_; }

  private:
    FlicHeader header_{};
    DeepDecoder decoder_;
};

class SharedPalette;

// A deep page made palettised as a true-colour image is: its colours kept exactly when there
// are 256 or fewer, otherwise reduced with libimagequant. `*reduced` says whether it was
// reduced. False with `error` set.
bool IndexDeepPage(LoadedPicture* page, bool* reduced, std::string* error);
// The same onto one palette for every page (see SharedPalette), the pages mapped in order.
bool MapDeepPage(SharedPalette* palette, LoadedPicture* page, std::string* error);
// The page's RGB as the opaque RGBA pictures the colour reduction takes.
std::vector<uint8_t> DeepPageRgba(const LoadedPicture& page);
