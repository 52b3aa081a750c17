// The test host: byte builders for FLIC fixtures, temporary files, request builders, a row
// collector and the live-resource check of the kernel's test hooks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "container/layouts.h"
#include "host/kernel.h"
#include "host/records.h"
#include "host/result.h"
#include "kernel/test_hooks.h"

namespace flictest {

using Bytes = std::vector<uint8_t>;

// Returned by operations under a failure sweep when the armed failure hit the fixture's own
// set-up rather than the operation; no result code of the module has this value.
constexpr int32_t kFixtureFailed = 0x7F1C;

// Little-endian byte builder that reads like the file format.
class ByteBuilder {
  public:
    ByteBuilder& u8(uint32_t v);
    ByteBuilder& u16(uint32_t v);
    ByteBuilder& u32(uint32_t v);
    ByteBuilder& bytes(const Bytes& b);
    ByteBuilder& fill(size_t count, uint8_t value);
    ByteBuilder& append(const ByteBuilder& other) { return bytes(other.data()); }
    // Overwrite a little-endian value already written.
    void patchU16(size_t at, uint32_t v);
    void patchU32(size_t at, uint32_t v);
    const Bytes& data() const { return data_; }
    size_t size() const { return data_.size(); }

  private:
    Bytes data_;
};

// A 128-byte header. size 0 means "fix it later" with FinishFile.
struct HeaderFields {
    uint16_t type = FLIC_TYPE_FLC;
    uint16_t frames = 1;
    uint16_t width = 4;
    uint16_t height = 2;
    uint16_t depth = 8;
    uint32_t speed = 0;
    uint32_t oframe1 = 128;
    uint32_t oframe2 = 0;
    uint32_t size = 0;
};
Bytes FlicHeaderBytes(const HeaderFields& fields);

// One chunk: header (size counts it) and payload.
Bytes Chunk(uint16_t type, const Bytes& payload);
// One frame record of the given type holding the chunks back to back.
Bytes Frame(const std::vector<Bytes>& chunks, uint16_t type = FRAME_TYPE);
// A COLOR_256 chunk with one packet setting all 256 entries from `rgb` (768 bytes).
Bytes FullPaletteChunk(const Bytes& rgb);
// A FLI_COPY chunk of the given rows (width x height bytes, top row first).
Bytes CopyChunk(const Bytes& pixels);
// Header + records; the header's size field is set to the total length.
Bytes FlicFile(HeaderFields fields, const std::vector<Bytes>& records);

// The header record at the start of a file's bytes; missing bytes read as zero.
inline FlicHeader HeaderOf(const Bytes& file) {
    FlicHeader header;
    std::memset(&header, 0, sizeof(header));
    std::memcpy(&header, file.data(), std::min(file.size(), sizeof(header)));
    return header;
}

// A directory under the build tree removed at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
std::string SamplePath(const std::string& name);

// One page of the samples' table of expected pages (expected-pages.tsv): its number and the MD5s
// of its indices and of its 768 palette bytes.
struct ExpectedSamplePage {
    int32_t page = 0;
    std::string pictureMd5, paletteMd5;
};
// File name -> its pages, page 1 first; the table is read once.
const std::map<std::string, std::vector<ExpectedSamplePage>>& ExpectedSamplePages();

// One row of the delay rule's table (tests/support/delay_rule.tsv), which the tests of the
// module, libflic, the tool and the Python package all check: a header's type and speed, the
// delay in microseconds and milliseconds, and the hundredths `flic gif` gives five pages.
struct DelayRuleRow {
    uint16_t type = 0;
    uint32_t speed = 0;
    uint32_t microseconds = 0;
    uint32_t milliseconds = 0;
    std::vector<int> gifHundredths;
};
const std::vector<DelayRuleRow>& DelayRuleRows();
// `file` with its header's speed field set to `speed`.
Bytes WithSpeed(Bytes file, uint32_t speed);

// Holder record with no state attached yet.
struct HolderBox {
    DecodeStateHolder holder{};
    FlicDecodeState* state() const { return holder.decodeState; }
};

// fltInfo on a file opened through the kernel; the handle is closed again.
int32_t InfoOnFile(const std::string& path, FileInfoRecord* info, DecodeStateHolder* holder,
                   int32_t pageNumber = 1);

// Rows delivered to a LoadRequest's rowCallback.
struct RowSink {
    std::vector<Bytes> rows;
    std::vector<uint32_t> flags;
    std::vector<int32_t> rowNumbers;
    int32_t stopAtCall = -1;  // the nth call (0-based) returns stopResult
    int32_t stopResult = 0;
    uint32_t width = 0;
    Bytes Picture() const;  // rows back to back
};
// Build a LoadRequest delivering into `sink` (context carries the sink's address on 32 bits via
// an index table, so it works for 64-bit builds too).
LoadRequest MakeLoadRequest(const char* fileName, BitmapRecord* bitmap, RowSink* sink,
                            DecodeStateHolder* holder, int32_t pageNumber);

// Picture and palette of one page, loaded with fltInfo + fltLoad (a fresh holder each call).
struct LoadedPage {
    int32_t result = 0;
    Bytes pixels;   // width x height
    Bytes palette;  // 768 bytes RGB read back from the palette handle
};
LoadedPage LoadPage(const std::string& path, int32_t page);

// RGB table (768 bytes) of a palette handle, read back through the kernel.
Bytes PaletteRgb(uint32_t handle);

// Live kernel resources now; compare before and after an operation.
KernelLiveCounts LiveCounts();
bool SameCounts(const KernelLiveCounts& a, const KernelLiveCounts& b);
std::string Describe(const KernelLiveCounts& c);

// Failure sweep: runs `op` once to count its calls of every service, then once per call with
// that call failing. `check(service, n, result)` is called after each failing run with the
// live counts already compared against the baseline (a mismatch fails the test).
// `op` must return the operation's result and set up and tear down its own fixtures, except
// what the operation itself allocates.
template <typename Op, typename Check>
void FailureSweep(Op op, Check check);

std::string MD5Hex(const Bytes& data);

// The one map of what the module gives back when one call of a kernel service fails: each
// service's own code, a failing row service's 0 bytes copied. Paths differ only in what is set
// here: what a failed open comes back as, whether a failed seek is reported as the read it was
// for, and what services the map does not name give (those whose failure a path shrugs off
// give RESULT_SUCCESS).
struct FailureCodes {
    Result open = RESULT_OPEN_FAILED;
    Result seek = RESULT_SEEK_FAILED;
    Result unnamed = RESULT_NO_MEMORY;
};
Result CodeForFailure(KernelService service, const FailureCodes& codes = {});

}  // namespace flictest

#include "tests/support/failure_sweep.inl"
