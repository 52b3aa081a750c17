// One row as one line of a DELTA_FLI chunk: a packet-count byte, then packets that skip
// unchanged bytes and repeat a byte or copy literal bytes.
#include <cstring>

#include "encode/line_pack.h"

namespace {

constexpr uint32_t kLongestPacket = 127;  // bytes one run or literal packet covers at most
constexpr uint32_t kLongestSkip = 255;    // a column skip is one unsigned byte
constexpr uint32_t kMostPackets = 255;    // the packet count is one byte
// A run shorter than this costs more as a packet of its own than inside a literal.
constexpr uint32_t kShortestRun = 3;

class FliLine {
  public:
    explicit FliLine(uint8_t* out) : out_(out) {}

    void Run(uint32_t skip, uint32_t count, uint8_t value) {
        Head(skip, static_cast<uint8_t>(256 - count));
        out_[end_++] = value;
    }
    void Literal(uint32_t skip, const uint8_t* bytes, uint32_t count) {
        Head(skip, static_cast<uint8_t>(count));
        std::memcpy(out_ + end_, bytes, count);
        end_ += count;
    }
    uint32_t packets() const { return packets_; }
    uint32_t Finish() {
        out_[0] = static_cast<uint8_t>(packets_);
        return end_;
    }

  private:
    void Head(uint32_t skip, uint8_t count) {
        out_[end_++] = static_cast<uint8_t>(skip);
        out_[end_++] = count;
        ++packets_;
    }
    uint8_t* out_;
    uint32_t end_ = 1;
    uint32_t packets_ = 0;
};

// The bytes [from, to) of `row` as run and literal packets; the first one skips `skip` bytes.
void PackSpan(FliLine* line, const uint8_t* row, uint32_t from, uint32_t to, uint32_t skip) {
    uint32_t literal = from;  // start of the pending literal bytes
    uint32_t x = from;
    auto flushLiteral = [&](uint32_t until) {
        while (literal < until) {
            const uint32_t n = until - literal < kLongestPacket ? until - literal : kLongestPacket;
            line->Literal(skip, row + literal, n);
            skip = 0;
            literal += n;
        }
    };
    while (x < to) {
        uint32_t run = 1;
        while (x + run < to && run < kLongestPacket && row[x + run] == row[x]) ++run;
        if (run >= kShortestRun) {
            flushLiteral(x);
            line->Run(skip, run, row[x]);
            skip = 0;
            x += run;
            literal = x;
        } else {
            x += run;
        }
    }
    flushLiteral(to);
}

}  // namespace

uint32_t PackDeltaFliRow(const uint8_t* before, const uint8_t* after, uint32_t width,
                         uint8_t* out) {
    FliLine line(out);
    uint32_t column = 0;  // where the last packet left the column position
    uint32_t x = 0;
    while (true) {
        while (x < width && before[x] == after[x]) ++x;
        if (x == width) break;
        // A single unchanged byte between changes costs less inside a literal than as a new
        // packet's two header bytes.
        uint32_t end = x + 1;
        while (end < width && (before[end] != after[end] ||
                               (end + 1 < width && before[end + 1] != after[end + 1]))) {
            ++end;
        }
        // A gap wider than a skip byte holds is crossed by packets that store one byte of it
        // as it is: a packet of no bytes is read differently by different readers.
        while (x - column > kLongestSkip) {
            line.Run(kLongestSkip, 1, after[column + kLongestSkip]);
            column += kLongestSkip + 1;
        }
        const uint32_t from = x;
        PackSpan(&line, after, from, end, from - column);
        column = end;
        x = end;
    }
    if (line.packets() <= kMostPackets) return line.Finish();
    // Only rows far wider than an FLI picture get here: the whole row as literals, if their
    // packets can be counted.
    FliLine whole(out);
    PackSpan(&whole, after, 0, width, 0);
    return whole.packets() <= kMostPackets ? whole.Finish() : 0;
}
