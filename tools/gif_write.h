// Writing an animated GIF with giflib, one frame at a time, into a file that appears only when
// complete (see staged_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/staged_file.h"

struct GifFileType;

// A FLIC delay in GIF's hundredths of a second: the nearest hundredth, halves up. Delays below
// 2 hundredths become 2, because browsers play 0 and 1 as a tenth of a second.
uint16_t GifDelayFromMilliseconds(uint32_t milliseconds);

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // `globalRgb` (768 bytes) becomes the global colour table. `plays` is how many times the
    // animation is shown: 0 for ever, 1 once (no loop extension), N for N times.
    bool Open(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& globalRgb, int64_t plays, std::string* error);
    // One page of `pixels` (width x height indices): stored as the rectangle in which it
    // differs from the page before (in index or colour), drawn over that page; a local colour
    // table is written only when `paletteRgb` differs from the global one.
    bool AddFrame(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                  uint16_t delayHundredths, std::string* error);
    // Ends the file and renames it into place.
    bool Finish(std::string* error);

    int localTables() const { return localTables_; }

  private:
    bool Fail(const char* what, std::string* error);

    StagedFile staged_;
    GifFileType* gif_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> globalRgb_;
    int localTables_ = 0;
    std::vector<uint8_t> previous_;  // the page before, and its colours
    std::vector<uint8_t> previousRgb_;
};
