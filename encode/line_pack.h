// Packing one picture row into one line of a BYTE_RUN or DELTA_FLC payload, in memory only.
#pragma once

#include <cstdint>

#include "host/result.h"

// `out` holds at least 2n + 1 bytes. Always RESULT_SUCCESS.
Result PackByteRunLine(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t* lineLength);
// `previous` is turned into the change map. `out` holds at least 4 x (length / 2) bytes.
// 0: unchanged (packets 0, byteCount untouched); 1: packed.
int32_t PackDeltaFlcLine(uint8_t* previous, const uint8_t* row, uint32_t length, uint8_t* out,
                         uint32_t* byteCount, uint16_t* packets);
// The working memory of PackDeltaFlcLineCompact: 20 bytes a byte of the row, reserved once for
// the widest row a writer packs.
class DeltaFlcLineScratch {
  public:
    DeltaFlcLineScratch();
    ~DeltaFlcLineScratch();
    DeltaFlcLineScratch(const DeltaFlcLineScratch&) = delete;
    DeltaFlcLineScratch& operator=(const DeltaFlcLineScratch&) = delete;

    // Room for rows of up to `width` bytes; false when the kernel has no memory for it.
    bool Reserve(uint32_t width);
    // Packets may begin on any column, not only on a word's first byte.
    void AllowByteSkips(bool allow) { byteSkips_ = allow; }
    // Whether the packets of the last line packed write the last byte of its odd row, so that
    // the line needs no last-byte op word (only where byte skips are allowed).
    bool WroteLastByte() const { return wroteLastByte_; }

  private:
    friend int32_t PackDeltaFlcLineCompact(const uint8_t*, const uint8_t*, uint32_t,
                                           DeltaFlcLineScratch*, uint8_t*, uint32_t*, uint16_t*);
    static constexpr uint32_t kBytesAPlace = 20;
    uint8_t* block_ = nullptr;
    uint32_t width_ = 0;
    bool byteSkips_ = false;
    bool wroteLastByte_ = false;
};
// The same line as small as the packets allow: the packets are chosen over the whole row (runs of
// equal words, changed or not, copies of up to 127 words, gaps crossed), in the fewest bytes.
// `previous` is left as it is; `scratch` holds room for rows of `length` bytes. Results as
// PackDeltaFlcLine's.
int32_t PackDeltaFlcLineCompact(const uint8_t* previous, const uint8_t* row, uint32_t length,
                                DeltaFlcLineScratch* scratch, uint8_t* out, uint32_t* byteCount,
                                uint16_t* packets);

// Which packets a DELTA_FLC row is made of: the module's own (one word or one run a packet,
// zero words always written, as its edits have always written them), or the compact ones.
enum class DeltaFlcPacking { kWordByWord, kCompact };

// The most bytes PackDeltaFlcRow writes for a row of `width` bytes: one packet a word, the
// packets that only cross gaps of more than 127 words, and two op words.
constexpr uint32_t DeltaFlcRowBytesMost(uint32_t width) {
    return 4 * (width / 2) + 4 * (width / 254 + 1) + 4;
}
// One row of a DELTA_FLC chunk: the last-byte op word of an odd row whose last byte changed,
// the packet count and the packets. Packed word by word, `before` is turned into the change
// map; the compact packing needs `scratch` with room for the row. 0 when the row is unchanged
// (nothing written); otherwise the bytes written to `out`, which holds at least
// DeltaFlcRowBytesMost(width).
uint32_t PackDeltaFlcRow(uint8_t* before, const uint8_t* after, uint32_t width, uint8_t* out,
                         DeltaFlcPacking packing = DeltaFlcPacking::kWordByWord,
                         DeltaFlcLineScratch* scratch = nullptr);
// The line-skip words that move down `rows` unchanged rows (2 bytes per 16384 rows, 8 at most
// for a picture's height); returns the bytes written to `out`.
uint32_t PackLineSkips(uint32_t rows, uint8_t* out);

// The most bytes PackDeltaFliRow writes for a row of `width` bytes.
constexpr uint32_t DeltaFliRowBytesMost(uint32_t width) {
    return 1 + width + 3 * (width / 2 + 1);
}
// One row as one DELTA_FLI line against the same row before: its packet-count byte (0 for an
// unchanged row) and packets. Returns the bytes written to `out`, which holds at least
// DeltaFliRowBytesMost(width); 0 for a row whose packets one count byte cannot count (only
// rows far wider than an FLI picture: the whole row as literals is tried first).
uint32_t PackDeltaFliRow(const uint8_t* before, const uint8_t* after, uint32_t width, uint8_t* out);

// The same BYTE_RUN line as small as the packets allow: runs of three or more bytes (two where
// no literal is pending), literals for the rest, and a packet count of 0 when it passes 255.
// `out` holds at least 2n + 1 bytes. Always RESULT_SUCCESS.
Result PackByteRunLineCompact(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t* lineLength);
