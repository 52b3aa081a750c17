// A chunk payload in a temporary file, opened through the kernel, and a canvas for a decoder to
// patch: what every decoder test starts from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "container/owners.h"
#include "tests/support/test_support.h"

namespace flictest {

class DecoderFixture {
  public:
    // Canvas of width x height holding `picture` (all zero when empty), and the payload file
    // positioned at its first byte.
    DecoderFixture(uint16_t width, uint16_t height, const Bytes& payload,
                   const Bytes& picture = {});

    // Every set-up step succeeded.
    bool ready() const { return ready_; }
    const FlicHeader& header() const { return header_; }
    BitmapRecord* canvas() { return &state_.get()->canvas; }
    FlicDecodeState* state() { return state_.get(); }
    int32_t file() const { return file_.get(); }
    // File position: how much of the payload the decoder consumed.
    int32_t Position() const;
    // The canvas read back, rows top first.
    Bytes Picture();

  private:
    TempDir dir_;
    FlicHeader header_{};
    ScratchState state_;
    OpenFile file_;
    bool ready_ = false;
};

// A picture of width x height whose pixel at (x, y) is `base` + y * width + x (mod 256).
Bytes CountingPicture(uint16_t width, uint16_t height, uint8_t base = 0);

// The line-delta decoders' canvas: 4 x 4 pixels counting up from 0x10, so that every unchanged
// pixel is recognisable.
constexpr uint16_t kDeltaWidth = 4;
constexpr uint16_t kDeltaHeight = 4;
Bytes Initial();
// A pixel the delta sets: {row, column, value}.
struct Pixel {
    uint32_t row, column;
    uint8_t value;
};
// The initial picture with some pixels replaced.
Bytes InitialWith(std::initializer_list<Pixel> changes);

}  // namespace flictest
