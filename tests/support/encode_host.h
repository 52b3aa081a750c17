// The host side of saving, for the frame writers' tests: a page served row by row through a
// SaveRequest's rowCallback, canvases filled from byte rows, and files written through the
// kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/owners.h"
#include "tests/support/test_support.h"

namespace flictest {

using PageRows = std::vector<Bytes>;  // rows, top row first

// A page to save. The request's rowCallback serves `rows` and records every call; the source
// bitmap and the prepared picture both have the page's size. Stays where it was made.
class HostPage {
  public:
    HostPage(const PageRows& rows, uint32_t rowOrder = 0);
    ~HostPage();
    HostPage(const HostPage&) = delete;
    HostPage& operator=(const HostPage&) = delete;

    SaveRequest* request() { return &request_; }
    BitmapRecord* prepared() { return &prepared_; }
    uint8_t* palette() { return palette_; }

    PageRows rows;
    std::vector<int32_t> rowsAsked;   // row index of every call, in call order
    std::vector<uint32_t> flagsSeen;  // flags argument of every call
    bool argumentsAsExpected = true;  // every other argument was the request's own
    int32_t failAtCall = -1;          // this call (0-based) returns failResult
    int32_t failResult = -3;

  private:
    static int32_t ServeRow(BitmapRecord* source, BitmapRecord* preparedPicture, uint8_t* row,
                            int32_t rowIndex, int32_t rowCount, uint32_t flags,
                            uint32_t callbackValue1, uint32_t callbackValue2,
                            uint8_t* preparedPalette);

    BitmapRecord source_{};
    BitmapRecord prepared_{};
    SaveRequest request_{};
    uint8_t palette_[8 + 4 * 256]{};
};

// A canvas holding `rows` (all the same width). KernelPutRow fills it.
void FillCanvas(ScratchState& state, const PageRows& rows);
PageRows CanvasRows(BitmapRecord* canvas);

// Random pictures with the stretches that packers treat specially: runs, noise, long equal
// stretches, zeros.
class PictureMaker {
  public:
    explicit PictureMaker(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t Next();
    uint32_t Below(uint32_t n) { return Next() % n; }
    Bytes Row(uint32_t width);
    // A copy of `row` with a few stretches changed (or none, sometimes).
    Bytes Edit(const Bytes& row);

  private:
    uint32_t state_;
};

// A file created (or truncated) through the kernel; closed when it goes.
class KernelFile {
  public:
    explicit KernelFile(const std::string& path);
    bool ok() const { return file_.ok(); }
    int32_t get() const { return file_.get(); }

  private:
    OpenFile file_;
};

// A one-frame FLC header of the given picture size, as the decoders take it.
FlicHeader HeaderFor(uint32_t width, uint32_t height);

// What a writer returned and what it left in a fresh file.
struct Output {
    Result result = 0;
    Bytes bytes;
};
// Runs op(file) on a newly created file and reads the file back once it is closed. When the
// file cannot be created the result is kFixtureFailed.
template <typename Op>
Output WriteThrough(const std::string& path, Op op) {
    Output out;
    {
        KernelFile file(path);
        if (!file.ok()) {
            out.result = kFixtureFailed;
            return out;
        }
        out.result = op(file.get());
    }
    out.bytes = ReadFileBytes(path);
    return out;
}

// What a writer gives when a kernel service fails (a failing open is the test's own, since no
// writer opens files).
constexpr FailureCodes kWriterFailures{kFixtureFailed, RESULT_SEEK_FAILED, RESULT_NO_MEMORY};

// Bytes of a little-endian value, for comparing with slices of written files.
Bytes U16(uint32_t v);
Bytes U32(uint32_t v);
Bytes Slice(const Bytes& b, size_t at, size_t n);

}  // namespace flictest
