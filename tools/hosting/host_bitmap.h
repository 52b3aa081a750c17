// Kernel bitmaps on the host's side: a page to save built from an image, and the colours of a
// palette handle read back.
#pragma once

#include <cstdint>
#include <vector>

#include "container/format.h"
#include "container/owners.h"
#include "host/kernel.h"
#include "tools/images/image.h"

// An 8-bit kernel bitmap holding an image's indices, with a palette handle of its colours.
// The storage is released when the owner goes.
class ImageBitmap {
  public:
    // KernelInitBitmap, KernelAllocBitmap, one KernelPutRow a row, KernelCreatePalette.
    Result Build(const IndexedImage& image);
    BitmapRecord* get() { return bitmap_.get(); }

  private:
    ScratchBitmap bitmap_;
};

// Red, green, blue of a handle's entries (768 bytes, entries the handle lacks are 0); `count`
// receives how many entries the kernel knows (0 for an unknown handle).
std::vector<uint8_t> PaletteRgbOf(uint32_t handle, int* count);
