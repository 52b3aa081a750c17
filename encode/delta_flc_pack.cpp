// One row as the packets of one DELTA_FLC line, compared word by word with the previous row.
#include <algorithm>
#include <cstring>
#include <utility>

#include "container/bytes.h"
#include "encode/line_pack.h"
#include "host/kernel.h"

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

constexpr uint32_t kLongestLiteral = 127;     // words one copy packet carries at most
constexpr uint32_t kLongestCompactRun = 128;  // words one run packet repeats at most (count 0x80)
constexpr uint32_t kPacketHeadBytes = 2;      // column skip, count
constexpr uint32_t kLongestSkipBytes = 255;   // columns one skip byte passes
constexpr uint32_t kUnreachable = UINT32_MAX;

// How the packer reached a place between two columns.
enum : uint8_t {
    kFromSkip = 0,   // free: unchanged columns passed
    kFromLiteral,    // free: the copy packet open there ended
    kFromRun,        // free: a run that began in a free place ended
    kFromLiteralRun  // free: a run that began where a copy packet was open ended
};
enum : uint8_t {
    kLiteralGoesOn = 0,  // open copy: one more word in the packet open before
    kLiteralBegins       // open copy: a packet begun behind a free place
};

}  // namespace

DeltaFlcLineScratch::DeltaFlcLineScratch() = default;

DeltaFlcLineScratch::~DeltaFlcLineScratch() {
    if (block_ != nullptr) KernelFree(block_);
}

bool DeltaFlcLineScratch::Reserve(uint32_t width) {
    if (block_ != nullptr && width <= width_) return true;
    if (block_ != nullptr) KernelFree(block_);
    block_ = nullptr;
    width_ = 0;
    const uint64_t bytes = uint64_t{kBytesAPlace} * (uint64_t{width} + 1);
    if (bytes > UINT32_MAX) return false;
    block_ = static_cast<uint8_t*>(KernelAlloc(static_cast<uint32_t>(bytes)));
    if (block_ == nullptr) return false;
    width_ = width;
    return true;
}

int32_t PackDeltaFlcLineCompact(const uint8_t* previous, const uint8_t* row, uint32_t length,
                                DeltaFlcLineScratch* scratch, uint8_t* out, uint32_t* byteCount,
                                uint16_t* packets) {
    // Places are columns; packets begin on every other one unless byte skips are allowed, and
    // cover the row's whole words. An odd row's last byte travels in its op word, or, when
    // packets may begin on any column, in a packet begun on an odd column wherever one can
    // reach it, even where the op word would be smaller: ffmpeg (5.1) stores an op word's byte
    // past the row's end, so that its last column would stay as it was. A row of one pixel
    // holds no word; its byte can only travel in the op word.
    const uint32_t step = scratch->byteSkips_ ? 1 : 2;
    const uint32_t span = length / 2 * 2;  // the columns packets cover but for that last byte
    const bool lastBytePacked =
        step == 1 && length % 2 == 1 && length >= 3 && previous[length - 1] != row[length - 1];
    scratch->wroteLastByte_ = false;
    const uint32_t longestSkip = scratch->byteSkips_ ? kLongestSkipBytes : 2 * kLongestSkipWords;
    auto changedIn = [&](uint32_t at, uint32_t n) {
        for (uint32_t b = at; b < at + n; ++b) {
            if (previous[b] != row[b]) return true;
        }
        return false;
    };
    uint32_t firstChanged = 0;
    while (firstChanged < span && previous[firstChanged] == row[firstChanged]) ++firstChanged;
    if (firstChanged == span && lastBytePacked) {
        // Only the last byte changed: the word before it begins the search.
        firstChanged = span - 1;
    } else if (firstChanged == span) {
        *packets = 0;
        return 0;
    }
    // The search begins on the column before the first changed byte when packets may start on
    // any column (a run or copy of words that end behind the change may begin there), on the
    // word's first byte otherwise: from there a copy packet can reach every word's end, so the
    // line always ends; the bytes passed to get there first are unchanged.
    uint32_t begin = firstChanged - firstChanged % 2;
    if (step == 1 && firstChanged > 0) begin = firstChanged - 1;
    // Nothing behind the last changed byte needs a packet: the search ends at `last`, where a
    // packet that writes it can end.
    uint32_t lastChanged = span - 1;
    while (lastChanged > firstChanged && previous[lastChanged] == row[lastChanged]) --lastChanged;
    const uint32_t lastBeforeOpWord =
        step == 2 ? (lastChanged / 2 + 1) * 2 : (lastChanged + 2 < span ? lastChanged + 2 : span);
    // Where packets may begin on any column, one may also cover an odd row's last byte: the
    // search goes on to the row's end when that byte changed, and to the column after next
    // behind the last change otherwise.
    const uint32_t reach = step == 1 ? length : span;
    const uint32_t last =
        lastBytePacked
            ? length
            : (step == 1 && lastChanged + 2 <= reach ? lastChanged + 2 : lastBeforeOpWord);
    // A gap of `gap` columns before the next packet: its skip byte counts up to longestSkip,
    // a wider gap takes packets that carry no data.
    auto gapBytes = [&](uint32_t gap) {
        return gap == 0 ? 0 : kPacketHeadBytes * ((gap - 1) / longestSkip);
    };

    // The smallest line is found place by place, a place being the edge before column k. A
    // place is free (every changed byte before it written, no packet open) or inside a copy
    // packet that ends there. From a free place the packer passes unchanged columns, opens a
    // copy packet or writes a run of equal words; from inside a copy packet it copies one more
    // word, ends the packet or ends it with a run of up to 128 equal words.
    const uint32_t places = last + 1;
    uint8_t* base = scratch->block_;
    auto* freeCost = reinterpret_cast<uint32_t*>(base);
    auto* literalCost = freeCost + places;
    auto* freeGap = reinterpret_cast<uint16_t*>(literalCost + places);
    auto* runFrom = freeGap + places;         // where the run that ended at a free place began
    auto* literalWords = runFrom + places;    // words in the copy packet open at a place
    auto* sameAhead = literalWords + places;  // equal words from column k on
    auto* unchangedAt = sameAhead + places;   // the last unchanged column up to k, k's parity
    auto* freeHow = reinterpret_cast<uint8_t*>(unchangedAt + places);
    auto* literalHow = freeHow + places;

    // No word begins on the last column before `last`; one word, and no second, on the two
    // before it. A row holds at most 32767 words, so the count cannot wrap.
    for (uint32_t k = last; k-- > begin && k + 4 > last;) {
        sameAhead[k] = k + 1 == last ? 0 : 1;
    }
    for (uint32_t k = last > begin + 3 ? last - 3 : begin; k-- > begin;) {
        const bool same = row[k] == row[k + 2] && row[k + 1] == row[k + 3];
        sameAhead[k] = static_cast<uint16_t>(same ? sameAhead[k + 2] + 1 : 1);
    }
    std::fill(freeCost + begin, freeCost + places, kUnreachable);
    std::fill(literalCost + begin, literalCost + places, kUnreachable);
    // The last unchanged column up to p on p's parity (0 when there is none), found once the
    // first run asks: rows without runs, such as noise, never do.
    bool unchangedKnown = false;
    auto unchangedUpTo = [&](uint32_t p) {
        if (!unchangedKnown) {
            uint32_t lastUnchanged = 0;       // on k's parity
            uint32_t lastUnchangedOther = 0;  // on the other
            for (uint32_t k = begin; k < places; ++k) {
                const bool unchanged = k < length && previous[k] == row[k];
                lastUnchanged = unchanged ? k : lastUnchanged;
                unchangedAt[k] = static_cast<uint16_t>(lastUnchanged);
                std::swap(lastUnchanged, lastUnchangedOther);
            }
            unchangedKnown = true;
        }
        return uint32_t{unchangedAt[p]};
    };
    freeCost[begin] = 0;
    freeGap[begin] = static_cast<uint16_t>(begin);
    freeHow[begin] = kFromSkip;
    auto relaxFree = [&](uint32_t at, uint32_t cost, uint32_t gap, uint8_t how, uint32_t from) {
        if (cost > freeCost[at] || (cost == freeCost[at] && gap >= freeGap[at])) return;
        freeCost[at] = cost;
        freeGap[at] = static_cast<uint16_t>(gap);
        freeHow[at] = how;
        runFrom[at] = static_cast<uint16_t>(from);
    };
    auto relaxLiteral = [&](uint32_t at, uint32_t cost, uint32_t inPacket, uint8_t how) {
        if (cost >= literalCost[at]) return;
        literalCost[at] = cost;
        literalWords[at] = static_cast<uint16_t>(inPacket);
        literalHow[at] = how;
    };
    // Behind a gap wider than one skip byte holds, a run that begins before the last column
    // one packet of no data fewer reaches, and covers unchanged pixels of its value up to the
    // first change, spares that packet: the latest such start on either column of a word.
    if (gapBytes(begin) > 0) {
        const uint32_t latest = longestSkip * ((begin - 1) / longestSkip);
        const uint32_t starts = step == 1 ? 2 : 1;  // either column of a word, or its first
        for (uint32_t from = latest; from + starts > latest; --from) {
            uint32_t n = 1;
            while (n < kLongestCompactRun && from + 2 * n + 2 <= last &&
                   row[from + 2 * n] == row[from] && row[from + 2 * n + 1] == row[from + 1]) {
                ++n;
            }
            const uint32_t cost = kPacketHeadBytes + 2 + gapBytes(from);
            const uint32_t end = from + 2 * n;
            if (end > begin) relaxFree(end, cost, 0, kFromRun, from);
            if (end >= begin + 2) {
                const uint32_t shorter = unchangedUpTo(end - 2);
                if (shorter > begin) relaxFree(shorter, cost, 0, kFromRun, from);
            }
        }
    }
    for (uint32_t k = begin; k < places; ++k) {
        if (literalCost[k] != kUnreachable) {
            relaxFree(k, literalCost[k], 0, kFromLiteral, 0);
        }
        if (k == last) break;
        const uint32_t same = sameAhead[k];
        const uint32_t run = same < kLongestCompactRun ? same : kLongestCompactRun;
        // The cheaper way to begin a run here: behind a free place, or ending the copy packet
        // open here (a free place wins a tie).
        uint32_t runCost = kUnreachable;
        uint8_t runHow = kFromRun;
        if (freeCost[k] != kUnreachable) {
            const uint32_t cost = freeCost[k];
            if (k + step <= last && !changedIn(k, step)) {
                relaxFree(k + step, cost, uint32_t{freeGap[k]} + step, kFromSkip, 0);
            }
            if (run >= 1) {
                const uint32_t opening = cost + kPacketHeadBytes + gapBytes(freeGap[k]);
                relaxLiteral(k + 2, opening + 2, 1, kLiteralBegins);
                runCost = opening + 2;
            }
        }
        if (literalCost[k] != kUnreachable && run >= 1) {
            const uint32_t cost = literalCost[k];
            const uint32_t inPacket = literalWords[k];
            // A copy packet holds 127 words; the next word opens another behind it.
            if (inPacket < kLongestLiteral) {
                relaxLiteral(k + 2, cost + 2, inPacket + 1, kLiteralGoesOn);
            } else {
                relaxLiteral(k + 2, cost + kPacketHeadBytes + 2, 1, kLiteralGoesOn);
            }
            if (cost + kPacketHeadBytes + 2 < runCost) {
                runCost = cost + kPacketHeadBytes + 2;
                runHow = kFromLiteralRun;
            }
        }
        // A run of equal words ends where they end or where a run packet is full, or on the
        // last unchanged column before that, from where the next packet may begin a column on:
        // every other end leaves more to write than one of these.
        if (run >= 2 && runCost != kUnreachable) {
            relaxFree(k + 2 * run, runCost, 0, runHow, k);
            const uint32_t shorter = unchangedUpTo(k + 2 * run - 2);
            if (shorter >= k + 2) relaxFree(shorter, runCost, 0, runHow, k);
        }
    }

    // Back from the last: the packets, last first, as first column, words and kind, into
    // arrays the way back no longer reads.
    auto* packetStart = reinterpret_cast<uint16_t*>(freeCost);
    auto* packetWords = reinterpret_cast<uint16_t*>(literalCost);
    uint16_t* packetIsRun = sameAhead;
    uint32_t found = 0;
    uint32_t k = last;
    if (lastBytePacked && freeCost[last] != kUnreachable) {
        scratch->wroteLastByte_ = true;
    } else if (lastBytePacked) {
        // No packets reach the last byte (no unchanged column lets them change step): it goes
        // in the op word, and the line may end on any free place behind the last change before
        // it.
        k = lastBeforeOpWord;
        for (uint32_t p = lastBeforeOpWord + 1; p < length; ++p) {
            if (freeCost[p] < freeCost[k]) k = p;
        }
    }
    bool inLiteral = false;
    uint32_t literalEnd = 0;
    while (k > begin || inLiteral) {
        if (inLiteral) {
            const uint8_t how = literalHow[k];
            k -= 2;
            if (how == kLiteralBegins) {
                packetStart[found] = static_cast<uint16_t>(k);
                packetWords[found] = static_cast<uint16_t>((literalEnd - k) / 2);
                packetIsRun[found] = 0;
                ++found;
                inLiteral = false;
            }
            continue;
        }
        switch (freeHow[k]) {
            case kFromSkip:
                k -= step;
                break;
            case kFromLiteral:
                inLiteral = true;
                literalEnd = k;
                break;
            case kFromRun:
            case kFromLiteralRun: {
                const uint32_t from = runFrom[k];
                const bool afterLiteral = freeHow[k] == kFromLiteralRun;
                packetStart[found] = static_cast<uint16_t>(from);
                packetWords[found] = static_cast<uint16_t>((k - from) / 2);
                packetIsRun[found] = 1;
                ++found;
                k = from;
                if (afterLiteral) {
                    inLiteral = true;
                    literalEnd = k;
                }
                break;
            }
        }
    }

    uint32_t end = 0;
    uint32_t count = 0;
    uint32_t at = 0;  // the column after the last packet written
    auto head = [&](uint32_t start, uint8_t countByte) {
        uint32_t skipped = start - at;
        // A gap wider than one skip byte holds is crossed by packets that carry no data.
        while (skipped > longestSkip) {
            out[end++] = static_cast<uint8_t>(longestSkip);
            out[end++] = kNoData;
            skipped -= longestSkip;
            ++count;
        }
        out[end++] = static_cast<uint8_t>(skipped);
        out[end++] = countByte;
        ++count;
    };
    for (uint32_t i = found; i-- > 0;) {
        const uint32_t start = packetStart[i];
        const uint32_t n = packetWords[i];
        if (packetIsRun[i] != 0) {
            head(start, static_cast<uint8_t>(256 - n));
            out[end++] = row[start];
            out[end++] = row[start + 1];
            at = start + 2 * n;
            continue;
        }
        for (uint32_t done = 0; done < n;) {
            const uint32_t m = n - done < kLongestLiteral ? n - done : kLongestLiteral;
            head(start + 2 * done, static_cast<uint8_t>(m));
            std::memcpy(out + end, row + start + 2 * done, 2 * m);
            end += 2 * m;
            done += m;
            at = start + 2 * done;
        }
    }
    *packets = static_cast<uint16_t>(count);
    *byteCount = end;
    return 1;
}
