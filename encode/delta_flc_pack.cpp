// One row as the packets of one DELTA_FLC line, compared word by word with the previous row.
#include <cstring>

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

namespace {

constexpr uint32_t kLongestLiteral = 127;  // words one copy packet carries at most
// A run shorter than this costs more as a packet of its own than inside a copy packet.
constexpr uint32_t kShortestRun = 3;

}  // namespace

int32_t PackDeltaFlcLineCompact(const uint8_t* previous, const uint8_t* row, uint32_t length,
                                uint8_t* out, uint32_t* byteCount, uint16_t* packets) {
    const uint32_t words = length / 2;
    auto changed = [&](uint32_t k) { return LoadU16(previous + 2 * k) != LoadU16(row + 2 * k); };
    uint32_t end = 0;
    uint32_t count = 0;
    uint32_t skipped = 0;  // words passed since the last packet
    auto head = [&](uint8_t countByte) {
        // A gap wider than one skip byte holds is crossed by packets that carry no data.
        while (skipped > kLongestSkipWords) {
            out[end++] = static_cast<uint8_t>(2 * kLongestSkipWords);
            out[end++] = kNoData;
            skipped -= kLongestSkipWords;
            ++count;
        }
        out[end++] = static_cast<uint8_t>(2 * skipped);
        out[end++] = countByte;
        skipped = 0;
        ++count;
    };
    uint32_t k = 0;
    while (k < words) {
        if (!changed(k)) {
            ++skipped;
            ++k;
            continue;
        }
        // A stretch of changed words: runs of equal words, and copies of the words between.
        uint32_t stop = k;
        while (stop < words && changed(stop)) ++stop;
        uint32_t literal = k;
        auto flush = [&](uint32_t until) {
            while (literal < until) {
                const uint32_t n =
                    until - literal < kLongestLiteral ? until - literal : kLongestLiteral;
                head(static_cast<uint8_t>(n));
                std::memcpy(out + end, row + 2 * literal, 2 * n);
                end += 2 * n;
                literal += n;
            }
        };
        while (k < stop) {
            const uint16_t value = LoadU16(row + 2 * k);
            uint32_t n = 1;
            while (k + n < stop && n < kLongestRun && LoadU16(row + 2 * (k + n)) == value) ++n;
            if (n >= kShortestRun) {
                flush(k);
                head(static_cast<uint8_t>(256 - n));
                out[end++] = row[2 * k];
                out[end++] = row[2 * k + 1];
                literal = k + n;
            }
            k += n;
        }
        flush(stop);
    }
    if (count == 0) {
        *packets = 0;
        return 0;
    }
    *packets = static_cast<uint16_t>(count);
    *byteCount = end;
    return 1;
}
