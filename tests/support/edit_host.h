// A test host for fltSave: it serves one picture and its palette through the request's
// callbacks, in either row order, and counts what the module asked of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/result.h"
#include "tests/support/test_support.h"

namespace flictest {

// One page: width x height palette indices, top row first, and 768 bytes of red, green, blue.
struct Picture {
    uint16_t width = 0;
    uint16_t height = 0;
    Bytes pixels;
    Bytes palette;
    bool operator==(const Picture& other) const = default;
};

// Pixels and palette from a seed; `colours` limits the indices used (1 gives a solid picture).
Picture SeededPicture(uint16_t width, uint16_t height, uint32_t seed, uint32_t colours = 256);

// The prepared-palette block a host hands over: 256 entries of blue, green, red, unused,
// starting 8 bytes in. The bytes the module must not read are filled with 0xEE.
Bytes PreparedPaletteBlock(const Bytes& rgb);

class SaveHost {
  public:
    // bottomUp: the source bitmap's rowOrder is 2 and row r of the host's storage is the
    // picture's row height - 1 - r. withStamp: the request carries a stamp source (a kernel
    // bitmap of the picture with its palette).
    explicit SaveHost(const Picture& picture, bool bottomUp = false, bool withStamp = false);
    ~SaveHost();
    SaveHost(const SaveHost&) = delete;
    SaveHost& operator=(const SaveHost&) = delete;

    // A request naming `path`; the counters are reset.
    SaveRequest* Request(const std::string& path, int32_t pageNumber = 1, uint32_t saveFlags = 0,
                         uint32_t flags = 0);
    int32_t Save(const std::string& path, int32_t pageNumber = 1, uint32_t saveFlags = 0,
                 uint32_t flags = 0);

    BitmapRecord* source() { return &source_; }
    const Picture& picture() const { return picture_; }
    const Bytes& paletteBlock() const { return paletteBlock_; }

    // What the host answers.
    int32_t prepareResult = 1;
    int32_t failRowCall = -1;  // this row call (0-based) returns rowFailure
    int32_t rowFailure = -3;

    // What the module asked.
    int32_t prepareCalls = 0;
    int32_t cleanupCalls = 0;
    int32_t prepareMismatches = 0;  // prepare got other arguments than the request says
    int32_t cleanupMismatches = 0;  // cleanup got other addresses or values than prepare
    std::vector<int32_t> rowIndices;
    std::vector<uint32_t> rowFlags;

    // Callback bodies (public for the trampolines).
    int32_t OnPrepare(BitmapRecord* source, BitmapRecord** picture, int32_t bitsPerPixel,
                      uint32_t* flags, uint32_t* word, int32_t one, uint32_t value2,
                      uint8_t** palette);
    void OnCleanup(BitmapRecord* source, BitmapRecord** picture, uint32_t* flags, uint32_t* word,
                   uint8_t** palette);
    int32_t OnRow(BitmapRecord* picture, uint8_t* row, int32_t rowIndex, uint32_t flags);

  private:
    // The request's flags word, whose address the callbacks are given (the record is packed).
    uint32_t* FlagsSlot() {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&request_) +
                                           offsetof(SaveRequest, flags));
    }

    Picture picture_;
    bool bottomUp_;
    bool withStamp_;
    uint32_t index_;
    std::string path_;
    Bytes paletteBlock_;
    BitmapRecord source_{};
    BitmapRecord stamp_{};
    BitmapRecord prepared_{};
    // Where prepare was asked to leave its values; cleanup must be handed the same places.
    BitmapRecord** preparedPictureSlot_ = nullptr;
    uint32_t* wordSlot_ = nullptr;
    uint8_t** preparedPaletteSlot_ = nullptr;
    alignas(8) SaveRequest request_{};
};

}  // namespace flictest
