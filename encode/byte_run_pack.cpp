// One row as one BYTE_RUN line: a packet-count byte, then run packets (count, byte) and literal
// packets (256 - n, n bytes).
#include <cstring>

#include "encode/line_pack.h"

namespace {

constexpr uint32_t kLongestPacket = 127;       // longest run or literal a count byte holds
constexpr uint32_t kMostCountedPackets = 255;  // a count byte says 0 for more

// Packets go straight into the caller's buffer behind the count byte.
class ByteRunLine {
  public:
    explicit ByteRunLine(uint8_t* out) : out_(out), end_(1) {}

    void Run(uint32_t count, uint8_t value) {
        out_[end_++] = static_cast<uint8_t>(count);
        out_[end_++] = value;
        ++packets_;
    }
    void Literal(const uint8_t* bytes, uint32_t count) {
        // A negative count byte announces count literal bytes.
        out_[end_++] = static_cast<uint8_t>(256 - count);
        std::memcpy(out_ + end_, bytes, count);
        end_ += count;
        ++packets_;
    }
    // A line of more packets than the count byte holds stores 0: readers that obey a count stop
    // after that many packets, while 0 tells every reader to fill the row by its width.
    uint32_t Finish() {
        out_[0] = packets_ <= kMostCountedPackets ? static_cast<uint8_t>(packets_) : 0;
        return end_;
    }

  private:
    uint8_t* out_;
    uint32_t end_;
    uint32_t packets_ = 0;
};

}  // namespace

Result PackByteRunLine(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t* lineLength) {
    ByteRunLine line(out);
    if (n == 0) {
        *lineLength = line.Finish();
        return RESULT_SUCCESS;
    }
    // Pending literal bytes are always a stretch of the row ending just before the pending run
    // (or at the current byte), so they are tracked by where they start and how many they are.
    uint8_t value = row[0];
    uint32_t run = 0;
    uint32_t literalStart = 0;
    uint32_t literalCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = row[i];
        if (b == value) {
            if (run == 0 && literalCount > 0) {
                // The last literal byte equals this one: together they make a run of two.
                --literalCount;
                run = 1;
                if (literalCount > 0) line.Literal(row + literalStart, literalCount);
                literalCount = 0;
            }
            if (++run == kLongestPacket) {
                line.Run(run, value);
                run = 0;
            }
            continue;
        }
        if (run == 1) {
            // A lone byte is cheaper inside a literal than as a run of one.
            literalStart = i - 1;
            literalCount = 1;
            run = 0;
        } else if (run >= 2) {
            line.Run(run, value);
            run = 0;
        }
        value = b;
        if (literalCount == 0) literalStart = i;
        if (++literalCount == kLongestPacket) {
            line.Literal(row + literalStart, literalCount);
            literalCount = 0;
        }
    }
    if (run != 0) {
        line.Run(run, value);
    } else if (literalCount > 0) {
        line.Literal(row + literalStart, literalCount);
    }
    *lineLength = line.Finish();
    return RESULT_SUCCESS;
}

namespace {

// A run shorter than this costs more as a packet of its own than inside a literal.
constexpr uint32_t kShortestRun = 3;

}  // namespace

Result PackByteRunLineCompact(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t* lineLength) {
    uint32_t end = 1;
    uint32_t packets = 0;
    uint32_t literal = 0;  // start of the pending literal bytes
    auto flush = [&](uint32_t until) {
        while (literal < until) {
            const uint32_t count =
                until - literal < kLongestPacket ? until - literal : kLongestPacket;
            out[end++] = static_cast<uint8_t>(256 - count);
            std::memcpy(out + end, row + literal, count);
            end += count;
            literal += count;
            ++packets;
        }
    };
    uint32_t i = 0;
    while (i < n) {
        uint32_t run = 1;
        while (i + run < n && run < kLongestPacket && row[i + run] == row[i]) ++run;
        // A run of two is a packet of its own only where no literal is pending.
        if (run >= kShortestRun || (run == 2 && literal == i)) {
            flush(i);
            out[end++] = static_cast<uint8_t>(run);
            out[end++] = row[i];
            ++packets;
            literal = i + run;
        }
        i += run;
    }
    flush(n);
    // Readers that obey the count stop after that many packets, so a count that does not fit
    // its byte is stored as 0, which they take as "decode by width".
    out[0] = static_cast<uint8_t>(packets > kMostCountedPackets ? 0 : packets);
    *lineLength = end;
    return RESULT_SUCCESS;
}
