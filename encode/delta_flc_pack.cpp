// One row as the packets of one DELTA_FLC line, compared word by word with the previous row.
#include "container/bytes.h"
#include "encode/line_pack.h"

namespace {

constexpr uint32_t kLongestRun = 127;        // words one run packet repeats at most
constexpr uint32_t kLongestSkipWords = 127;  // a column skip byte counts bytes, two per word
constexpr uint8_t kSingleZeroWord = 0x01;    // copy one word (the zero word)
constexpr uint8_t kSingleWord = 0xFF;        // repeat one word once
constexpr uint8_t kNoData = 0x00;            // a packet that only moves the column

// A word is written when it changed or when its new value is 0; the change map holds 0 for an
// unchanged word, so a written word is one whose map entry or new value says so.
bool IsWritten(const uint8_t* map, const uint8_t* row, uint32_t k) {
    return LoadU16(map + 2 * k) != 0 || LoadU16(row + 2 * k) == 0;
}

}  // namespace

int32_t PackDeltaFlcLine(uint8_t* previous, const uint8_t* row, uint32_t length, uint8_t* out,
                         uint32_t* byteCount, uint16_t* packets) {
    const uint32_t words = length / 2;
    bool changed = false;
    for (uint32_t k = 0; k < words; ++k) {
        const uint16_t now = LoadU16(row + 2 * k);
        const bool differs = LoadU16(previous + 2 * k) != now;
        StoreU16(previous + 2 * k, differs ? now : 0);
        changed = changed || differs;
    }
    if (!changed) {
        *packets = 0;
        return 0;
    }

    const uint8_t* map = previous;
    uint32_t end = 0;
    uint32_t count = 0;
    uint32_t skipped = 0;
    auto emit = [&](uint8_t countByte, uint32_t word) {
        // A gap wider than one skip byte holds is crossed by packets that carry no data.
        while (skipped > kLongestSkipWords) {
            out[end++] = static_cast<uint8_t>(2 * kLongestSkipWords);
            out[end++] = kNoData;
            skipped -= kLongestSkipWords;
            ++count;
        }
        out[end++] = static_cast<uint8_t>(2 * skipped);
        out[end++] = countByte;
        out[end++] = row[2 * word];
        out[end++] = row[2 * word + 1];
        skipped = 0;
        ++count;
    };
    for (uint32_t k = 0; k < words; ++k) {
        if (!IsWritten(map, row, k)) {
            ++skipped;
            continue;
        }
        const uint16_t value = LoadU16(row + 2 * k);
        uint32_t n = 1;
        while (n < kLongestRun && k + n < words && IsWritten(map, row, k + n) &&
               LoadU16(row + 2 * (k + n)) == value) {
            ++n;
        }
        if (n >= 2) {
            emit(static_cast<uint8_t>(256 - n), k);
        } else {
            emit(value == 0 ? kSingleZeroWord : kSingleWord, k);
        }
        k += n - 1;
    }
    *packets = static_cast<uint16_t>(count);
    *byteCount = end;
    return 1;
}
