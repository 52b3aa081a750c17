// The smallest picture chunks any FLC writer could give each page of an animation: for every
// change from one page to the next, the fewest bytes of a DELTA_FLC chunk over every choice of
// packets the chunk's layout allows, of a BYTE_RUN chunk of the whole page over every choice of
// runs and literals, and of an FLI_COPY chunk. It shares no code with the writer it measures.
//
//   flc_floor PAGES [--rows N]
//
// PAGES holds the width, height and page count as u32 little-endian, then every page's palette
// indices, top row first. One line a change: "change N delta D byterun B copy C", N counting
// from 1 (page N to page N + 1, the last being the closing change from the last page back to
// page 1), chunk sizes with their 6-byte headers (unpadded, as the writer leaves them), "-" where a
// chunk cannot be written (no change, a width that is not a multiple of 4). Change 0 is page 1 on
// its own.
// --rows N lists change N's DELTA_FLC cost of each row that changed: "row R D".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kChunkHeader = 6;
constexpr uint64_t kLineCountWord = 2;
constexpr uint64_t kOpWord = 2;  // a line's packet count, a line skip, a last byte
constexpr uint64_t kMostRowsASkipWord = 16384;
constexpr uint32_t kPacketHead = 2;         // column skip byte, count byte
constexpr uint32_t kMostSkipBytes = 255;    // one column skip byte
constexpr uint32_t kMostCopyWords = 127;    // a DELTA_FLC count of +127
constexpr uint32_t kMostRunWords = 128;     // a DELTA_FLC count of -128 (0x80)
constexpr uint32_t kMostByteRun = 127;      // a BYTE_RUN count of +127
constexpr uint32_t kMostByteLiteral = 128;  // a BYTE_RUN count of -128 (0x80)
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The fewest packet bytes that turn row `was` into row `now`. A packet moves the column by its
// skip byte (0 to 255; wider gaps take packets of count 0, two bytes each, which only move),
// then copies 1 to 127 words or repeats one word 1 to 128 times; everything it writes must be
// the new row's, changed or not, and every changed byte must be written. Packets may start on
// any column and must end inside the row. An odd row's last byte may instead come from the
// line's last-byte op word. The search is exact: the cheapest way to have written every change
// before column x with the last packet ending at x, for every x, over every packet.
uint32_t DeltaRowBytes(const uint8_t* was, const uint8_t* now, uint32_t width,
                       std::vector<uint32_t>& ended, std::vector<uint32_t>& started) {
    ended.assign(width + 1, kNone);    // last packet ends at x (or x = 0: none yet)
    started.assign(width + 1, kNone);  // everything before x written, a packet may start at x
    ended[0] = 0;
    auto gapBytes = [](uint32_t gap) {
        return gap == 0 ? 0 : kPacketHead * ((gap - 1) / kMostSkipBytes);
    };
    // Unchanged stretches: a packet can start at x from any end e with no change in [e, x).
    uint32_t stretchBegin = 0;
    for (uint32_t x = 0; x <= width; ++x) {
        for (uint32_t e = stretchBegin; e <= x; ++e) {
            if (ended[e] == kNone) continue;
            started[x] = std::min(started[x], ended[e] + gapBytes(x - e));
        }
        if (x == width) break;
        const uint32_t from = started[x];
        if (from != kNone) {
            for (uint32_t n = 1; n <= kMostCopyWords && x + 2 * n <= width; ++n) {
                ended[x + 2 * n] = std::min(ended[x + 2 * n], from + kPacketHead + 2 * n);
            }
            for (uint32_t n = 1; n <= kMostRunWords && x + 2 * n <= width; ++n) {
                if (now[x + 2 * n - 2] != now[x] || now[x + 2 * n - 1] != now[x + 1]) break;
                ended[x + 2 * n] = std::min(ended[x + 2 * n], from + kPacketHead + 2);
            }
        }
        if (was[x] != now[x]) stretchBegin = x + 1;
    }
    // The line ends behind the last packet when nothing after it changed, or, in an odd row,
    // when only the last byte did and the op word carries it.
    uint32_t best = kNone;
    uint32_t unchangedFrom = width;
    while (unchangedFrom > 0 && was[unchangedFrom - 1] == now[unchangedFrom - 1]) --unchangedFrom;
    for (uint32_t e = unchangedFrom; e <= width; ++e) best = std::min(best, ended[e]);
    if (width % 2 == 1 && was[width - 1] != now[width - 1]) {
        uint32_t before = width - 1;
        while (before > 0 && was[before - 1] == now[before - 1]) --before;
        for (uint32_t e = before; e <= width - 1; ++e) {
            if (ended[e] != kNone) best = std::min<uint32_t>(best, ended[e] + kOpWord);
        }
    }
    return best;
}

// The whole DELTA_FLC chunk: header, line count, for each changed row its packet count and
// packets, and line-skip words over the unchanged rows between (none after the last).
uint64_t DeltaChunkBytes(const uint8_t* was, const uint8_t* now, uint32_t width, uint32_t height,
                         std::vector<uint32_t>* rowBytes) {
    std::vector<uint32_t> ended;
    std::vector<uint32_t> started;
    uint64_t total = kChunkHeader + kLineCountWord;
    uint64_t unchangedRows = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* a = was + uint64_t{y} * width;
        const uint8_t* b = now + uint64_t{y} * width;
        if (std::memcmp(a, b, width) == 0) {
            ++unchangedRows;
            if (rowBytes != nullptr) rowBytes->push_back(0);
            continue;
        }
        total += kOpWord * ((unchangedRows + kMostRowsASkipWord - 1) / kMostRowsASkipWord);
        unchangedRows = 0;
        const uint32_t line = kOpWord + DeltaRowBytes(a, b, width, ended, started);
        if (rowBytes != nullptr) rowBytes->push_back(line);
        total += line;
    }
    return total;
}

// One BYTE_RUN row: its packet count byte, then runs of 1 to 127 equal bytes (2 bytes each) and
// literals of 1 to 128 bytes (1 + n), the fewest bytes over every choice.
uint32_t ByteRunRowBytes(const uint8_t* row, uint32_t width, std::vector<uint32_t>& best) {
    best.assign(width + 1, kNone);
    best[0] = 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (best[x] == kNone) continue;
        for (uint32_t n = 1; n <= kMostByteRun && x + n <= width && row[x + n - 1] == row[x]; ++n) {
            best[x + n] = std::min(best[x + n], best[x] + 2);
        }
        for (uint32_t n = 1; n <= kMostByteLiteral && x + n <= width; ++n) {
            best[x + n] = std::min(best[x + n], best[x] + 1 + n);
        }
    }
    return 1 + best[width];
}

uint64_t ByteRunChunkBytes(const uint8_t* page, uint32_t width, uint32_t height) {
    std::vector<uint32_t> best;
    uint64_t total = kChunkHeader;
    for (uint32_t y = 0; y < height; ++y)
        total += ByteRunRowBytes(page + uint64_t{y} * width, width, best);
    return total;
}

uint32_t LoadU32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--rows") == 0)) {
        std::fprintf(stderr, "usage: flc_floor PAGES [--rows N]\n");
        return 2;
    }
    const long rowsOf = argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1;
    std::ifstream in(argv[1], std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        std::fprintf(stderr, "%s: no header\n", argv[1]);
        return 1;
    }
    const uint32_t width = LoadU32(head);
    const uint32_t height = LoadU32(head + 4);
    const uint32_t count = LoadU32(head + 8);
    const uint64_t pageBytes = uint64_t{width} * height;
    if (width == 0 || height == 0 || count == 0 || pageBytes * count > (uint64_t{1} << 32)) {
        std::fprintf(stderr, "%s: %u x %u, %u pages is not an animation here\n", argv[1], width,
                     height, count);
        return 1;
    }
    std::vector<uint8_t> pages(pageBytes * count);
    if (!in.read(reinterpret_cast<char*>(pages.data()),
                 static_cast<std::streamsize>(pages.size()))) {
        std::fprintf(stderr, "%s: fewer pages than it says\n", argv[1]);
        return 1;
    }
    auto page = [&](uint32_t n) { return pages.data() + pageBytes * n; };
    auto copyBytes = [&]() {
        return width % 4 == 0 ? std::to_string(kChunkHeader + pageBytes) : std::string("-");
    };
    std::printf("change 0 delta - byterun %llu copy %s\n",
                static_cast<unsigned long long>(ByteRunChunkBytes(page(0), width, height)),
                copyBytes().c_str());
    for (uint32_t n = 1; n <= count; ++n) {
        const uint8_t* was = page(n - 1);
        const uint8_t* now = page(n % count);
        if (count == 1 || std::memcmp(was, now, pageBytes) == 0) {
            std::printf("change %u delta - byterun - copy -\n", n);
            continue;
        }
        std::vector<uint32_t> rows;
        const uint64_t delta =
            DeltaChunkBytes(was, now, width, height, rowsOf == n ? &rows : nullptr);
        std::printf("change %u delta %llu byterun %llu copy %s\n", n,
                    static_cast<unsigned long long>(delta),
                    static_cast<unsigned long long>(ByteRunChunkBytes(now, width, height)),
                    copyBytes().c_str());
        for (uint32_t y = 0; y < rows.size(); ++y) {
            if (rows[y] != 0) std::printf("row %u %u\n", y, rows[y]);
        }
    }
    return 0;
}
