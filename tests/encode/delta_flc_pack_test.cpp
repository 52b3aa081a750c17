// DELTA_FLC line packing: which words are written, how runs form, what the packer reports.
#include <gtest/gtest.h>

#include "container/bytes.h"
#include "encode/line_pack.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;
using Words = std::vector<uint16_t>;

// Words are stored low byte first, so 0x0201 becomes the bytes 01 02, the order in which the
// expected lines show it.
Bytes RowOf(const Words& words) {
    Bytes row(2 * words.size());
    for (size_t k = 0; k < words.size(); ++k) StoreU16(&row[2 * k], words[k]);
    return row;
}
Words Many(size_t n, uint16_t value) {
    return Words(n, value);
}

// `packets` is reported separately because the line itself does not contain it; in the chunk the
// count is written in front of the packets.
struct Packed {
    int32_t result;
    uint16_t packets;
    uint32_t bytes;
    Bytes line;
};

// `previous` is taken by value, which gives the packer a writable copy and leaves the case tables
// untouched.
Packed Pack(Bytes previous, const Bytes& row) {
    Bytes out(10 * row.size() + 4, 0xEE);
    // The markers tell "written" from "left alone". On an unchanged line the packet count must
    // become 0, while the byte count must still be 0xDEAD.
    Packed p{0, 0xBEEF, 0xDEADu, {}};
    p.result = PackDeltaFlcLine(previous.data(), row.data(), static_cast<uint32_t>(row.size()),
                                out.data(), &p.bytes, &p.packets);
    // The byte count means something only when the result is 1. Otherwise it may still hold the
    // marker, and using it here would run past the end of the buffer.
    if (p.result == 1) p.line.assign(out.begin(), out.begin() + p.bytes);
    return p;
}

struct LineCase {
    const char* name;
    Words previous;
    Words row;
    uint16_t packets;
    Bytes line;
};

TEST(PackDeltaFlcLine, PacksEachRowOfTheTableByteForByte) {
    // A packet is a column skip in bytes, a count and one word; a negative count repeats the word,
    // so 0xFD writes it three times. A zero word is written even if unchanged, as long as
    // something else in the line changed. Standing alone it gets the count 1 instead of -1, but a
    // run of zeros has a negative count like any other: {0x00, 0xFE, 0x00, 0x00}.
    const LineCase cases[] = {
        {"first word", {1, 2, 3, 4}, {9, 2, 3, 4}, 1, {0x00, 0xFF, 0x09, 0x00}},
        {"second word", {1, 2, 3, 4}, {1, 9, 3, 4}, 1, {0x02, 0xFF, 0x09, 0x00}},
        {"fourth word", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 7, 5, 6}, 1, {0x06, 0xFF, 0x07, 0x00}},
        {"run of three", {1, 2, 3, 4, 5, 6}, {9, 9, 9, 4, 5, 6}, 1, {0x00, 0xFD, 0x09, 0x00}},
        {"three singles",
         {1, 2, 3, 4, 5, 6},
         {9, 8, 7, 4, 5, 6},
         3,
         {0x00, 0xFF, 0x09, 0x00, 0x00, 0xFF, 0x08, 0x00, 0x00, 0xFF, 0x07, 0x00}},
        {"changed to zero", {1, 2, 3, 4}, {1, 0, 3, 4}, 1, {0x02, 0x01, 0x00, 0x00}},
        {"unchanged word ends no run", {5, 7}, {0, 7}, 1, {0x00, 0x01, 0x00, 0x00}},
        {"zero word written though unchanged",
         {0, 2},
         {0, 3},
         2,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00}},
        {"mixed pairs",
         {1, 2, 3, 4},
         {0x0201, 0x0201, 3, 0x0201},
         2,
         {0x00, 0xFE, 0x01, 0x02, 0x02, 0xFF, 0x01, 0x02}},
        {"130 equal words split at 127",
         Many(130, 0x0001),
         Many(130, 0x0C0D),
         2,
         {0x00, 0x81, 0x0D, 0x0C, 0x00, 0xFD, 0x0D, 0x0C}},
        {"run of 127 then a single word",
         Many(128, 0x0001),
         Many(128, 0x0002),
         2,
         {0x00, 0x81, 0x02, 0x00, 0x00, 0xFF, 0x02, 0x00}},
        {"zero words changed: run of 127 then a single zero",
         Many(128, 0x0001),
         Many(128, 0x0000),
         2,
         {0x00, 0x81, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
        {"unchanged zero words still run",
         {0, 0, 5},
         {0, 0, 6},
         2,
         {0x00, 0xFE, 0x00, 0x00, 0x00, 0xFF, 0x06, 0x00}},
        {"run ends at the last word", {1, 2, 3, 4}, {1, 2, 9, 9}, 1, {0x04, 0xFE, 0x09, 0x00}},
        {"skip counted from the end of a run",
         {1, 2, 3, 4, 5},
         {9, 9, 3, 7, 5},
         2,
         {0x00, 0xFE, 0x09, 0x00, 0x02, 0xFF, 0x07, 0x00}},
    };
    for (const LineCase& c : cases) {
        const Packed p = Pack(RowOf(c.previous), RowOf(c.row));
        EXPECT_EQ(p.result, 1) << c.name;
        EXPECT_EQ(p.packets, c.packets) << c.name;
        EXPECT_EQ(p.bytes, c.line.size()) << c.name;
        EXPECT_EQ(p.line, c.line) << c.name;
    }
}

TEST(PackDeltaFlcLine, UnchangedLinesReportNothing) {
    // An unchanged zero word, which would be written in a changed line, is not enough to make a
    // line count as changed. The last byte of an odd row is not looked at either; WriteDeltaChunk
    // carries it in a word of its own.
    const struct {
        const char* name;
        Bytes previous;
        Bytes row;
    } cases[] = {
        {"zero words alone change nothing", RowOf({0, 2, 3, 4}), RowOf({0, 2, 3, 4})},
        {"one byte has no word", {0x01}, {0x02}},
        {"odd last byte belongs to no word", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x09}},
        {"empty row", {}, {}},
    };
    for (const auto& c : cases) {
        const Packed p = Pack(c.previous, c.row);
        EXPECT_EQ(p.result, 0) << c.name;
        EXPECT_EQ(p.packets, 0) << c.name;
        EXPECT_EQ(p.bytes, 0xDEADu) << c.name << ": the byte count is left as it was";
    }
}

TEST(PackDeltaFlcLine, TwoByteRowWithItsWordChangedIsOnePacket) {
    const Packed p = Pack({0x01, 0x02}, {0x03, 0x04});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.packets, 1);
    EXPECT_EQ(p.line, (Bytes{0x00, 0xFF, 0x03, 0x04}));
}

TEST(PackDeltaFlcLine, WordsOnBothSidesOfASkippedWordAreNotJoined) {
    // Both changed words are 9, yet a single run would also overwrite the unchanged word between
    // them. The second packet skips that word with 0x02.
    const Packed p = Pack(RowOf({1, 2, 3}), RowOf({9, 2, 9}));
    EXPECT_EQ(p.line, (Bytes{0x00, 0xFF, 0x09, 0x00, 0x02, 0xFF, 0x09, 0x00}));
}

TEST(PackDeltaFlcLine, GapsWiderThanASkipByteAreBridgedWithEmptyPackets) {
    // Skipped words before a written word, and the packets that must come out: a column skip
    // never wraps; each empty packet moves 127 words on.
    const struct {
        // Skips are in bytes and words take two, so 0xFE, 127 words, is the widest. An empty
        // packet has the count 0 and no data word, but is counted as a packet. For 200 words, one
        // of them covers 127 and the remaining 73 give 146, or 0x92.
        uint32_t skippedWords;
        uint16_t packets;
        Bytes line;
    } cases[] = {
        {127, 1, {0xFE, 0xFF, 0x09, 0x00}},
        {128, 2, {0xFE, 0x00, 0x02, 0xFF, 0x09, 0x00}},
        {200, 2, {0xFE, 0x00, 0x92, 0xFF, 0x09, 0x00}},
        {254, 2, {0xFE, 0x00, 0xFE, 0xFF, 0x09, 0x00}},
        {255, 3, {0xFE, 0x00, 0xFE, 0x00, 0x02, 0xFF, 0x09, 0x00}},
    };
    for (const auto& c : cases) {
        // The filler must not be zero, since unchanged zero words would be written and leave no
        // gap. The two extra words are the one that changes and an unchanged one behind it, which
        // must add nothing.
        Words previous = Many(c.skippedWords + 2, 5);
        Words row = previous;
        row[c.skippedWords] = 9;
        const Packed p = Pack(RowOf(previous), RowOf(row));
        EXPECT_EQ(p.line, c.line) << c.skippedWords;
        EXPECT_EQ(p.bytes, c.line.size()) << c.skippedWords;
        EXPECT_EQ(p.packets, c.packets) << c.skippedWords;
    }
}

// The compact packing of one row, packets on any column unless `byteSkips` is false.
Packed PackCompactly(const Bytes& previous, const Bytes& row, bool byteSkips = true) {
    const auto width = static_cast<uint32_t>(row.size());
    DeltaFlcLineScratch scratch;
    Packed p{};
    if (!scratch.Reserve(width)) return p;
    scratch.AllowByteSkips(byteSkips);
    Bytes out(4 * row.size() + 8, 0xEE);
    p.result = PackDeltaFlcLineCompact(previous.data(), row.data(), width, &scratch, out.data(),
                                       &p.bytes, &p.packets);
    p.line.assign(out.begin(), out.begin() + p.bytes);
    return p;
}

}  // namespace

// The compact packing chooses its packets over the whole row: the fewest bytes that write every
// changed byte, packets starting on any column when byte skips are allowed.
TEST(PackDeltaFlcLineCompact, WritesEachRowInTheFewestBytes) {
    const struct {
        const char* name;
        bool byteSkips;
        Bytes previous;
        Bytes row;
        Bytes line;
    } cases[] = {
        {"a byte at an odd column, words only",
         false,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 9, 5, 6},
         {0x02, 0x01, 0x03, 0x09}},
        {"a byte at an odd column, byte skips",
         true,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 9, 5, 6},
         {0x03, 0x01, 0x09, 0x05}},
        {"a run over unchanged words of its value",
         false,
         {0, 0, 5, 5, 5, 5, 0, 0},
         {5, 5, 5, 5, 5, 5, 5, 5},
         {0x00, 0xFC, 0x05, 0x05}},
        {"a run of bytes that starts at an odd column",
         true,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0, 7, 7, 7, 7, 7, 7, 0},
         {0x01, 0xFD, 0x07, 0x07}},
        {"changes a byte apart in one copy",
         true,
         {1, 1, 2, 3, 3, 3},
         {9, 9, 2, 8, 8, 8},
         {0x00, 0x03, 0x09, 0x09, 0x02, 0x08, 0x08, 0x08}},
        {"a run that begins on the unchanged column before the first change",
         true,
         {0, 7, 0, 0, 0, 0},
         {0, 7, 7, 7, 7, 0},
         {0x01, 0xFE, 0x07, 0x07}},
        {"a run one word short of its equal words, so that the next word begins a column on",
         true,
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 0},
         {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
         {0x01, 0xFB, 0x00, 0x00, 0x01, 0x01, 0x00, 0x05}},
    };
    for (const auto& c : cases) {
        const Packed p = PackCompactly(c.previous, c.row, c.byteSkips);
        ASSERT_EQ(p.result, 1) << c.name;
        EXPECT_EQ(p.line, c.line) << c.name;
    }
}

// A run packet repeats a word up to 128 times (count 0x80), from the start of a stretch of equal
// words longer than that (here 147), so that what follows it is near enough for one skip byte.
TEST(PackDeltaFlcLineCompact, RunsAFullPacketFromTheStartOfALongStretch) {
    Bytes previous(320, 11);
    for (uint32_t c = 300; c <= 305; ++c) previous[c] = 0;
    Bytes row = previous;
    row[0] = 0;
    for (uint32_t c = 5; c <= 13; ++c) previous[c] = 0;
    for (uint32_t c = 306; c <= 309; ++c) previous[c] = 0;
    const Packed p = PackCompactly(previous, row);
    ASSERT_EQ(p.result, 1);
    // 0 11 at column 0; 128 words of 11 11 from column 5 to 260; 45 columns on, two more.
    EXPECT_EQ(p.line,
              (Bytes{0x00, 0x01, 0x00, 0x0B, 0x03, 0x80, 0x0B, 0x0B, 0x2D, 0xFE, 0x0B, 0x0B}));
    EXPECT_EQ(p.packets, 3);
}

// A change behind a gap of 257 columns: a run of the unchanged pixels' value that begins on
// column 255, which one skip byte reaches, writes it without a packet of no data.
TEST(PackDeltaFlcLineCompact, ARunBeginsWhereOneSkipByteReaches) {
    Bytes previous(300, 5);
    previous[257] = previous[258] = 0;
    const Bytes row(300, 5);
    const Packed p = PackCompactly(previous, row);
    ASSERT_EQ(p.result, 1);
    // One run packet (from column 254 or 255), no packet of no data before it.
    EXPECT_EQ(p.bytes, 4u);
    EXPECT_EQ(p.packets, 1);
}

// An odd row's last byte goes in a packet wherever one can reach it, even where the op word
// would be smaller (ffmpeg stores the op word's byte past the row's end); only a row that leaves
// the packets no unchanged column to change step on keeps the op word.
TEST(PackDeltaFlcRow, AnOddRowsLastByteInAPacketWhereOneReachesIt) {
    const struct {
        const char* name;
        Bytes before;
        Bytes after;
        Bytes line;
    } cases[] = {
        {"the last byte alone: a packet of the word before it",
         {1, 2, 3, 4, 5},
         {1, 2, 3, 4, 9},
         {0x01, 0x00, 0x03, 0x01, 0x04, 0x09}},
        {"a run that ends on the last byte",
         {0, 0, 0, 0, 0},
         {0, 7, 7, 7, 7},
         {0x01, 0x00, 0x01, 0xFE, 0x07, 0x07}},
        {"a run over the unchanged last byte",
         {0, 0, 0, 0, 1, 1, 2, 1, 1, 1, 0},
         {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
         {0x01, 0x00, 0x05, 0xFD, 0x00, 0x00}},
        {"a change far from the last byte: a packet still, where the op word was smaller",
         {5, 5, 5, 5, 5, 5, 5, 5, 5},
         {5, 6, 6, 5, 5, 5, 5, 5, 8},
         {0x02, 0x00, 0x01, 0x01, 0x06, 0x06, 0x04, 0x01, 0x05, 0x08}},
        {"every byte changed: no packet reaches the last byte, the op word carries it",
         {0, 0, 0},
         {1, 2, 3},
         {0x03, 0x80, 0x01, 0x00, 0x00, 0x01, 0x01, 0x02}},
    };
    for (const auto& c : cases) {
        const auto width = static_cast<uint32_t>(c.after.size());
        DeltaFlcLineScratch scratch;
        ASSERT_TRUE(scratch.Reserve(width));
        scratch.AllowByteSkips(true);
        Bytes before = c.before;
        Bytes out(DeltaFlcRowBytesMost(width), 0xEE);
        const uint32_t bytes = PackDeltaFlcRow(before.data(), c.after.data(), width, out.data(),
                                               DeltaFlcPacking::kCompact, &scratch);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + bytes), c.line) << c.name;
    }
}

// A gap wider than one skip byte holds is crossed by packets of no data, in columns when byte
// skips are allowed.
TEST(PackDeltaFlcLineCompact, CrossesWideGapsWithEmptyPackets) {
    Bytes previous(300, 0);
    Bytes row = previous;
    row[0] = row[1] = 4;
    row[299] = 6;
    const Packed p = PackCompactly(previous, row);
    ASSERT_EQ(p.result, 1);
    // 4 4 at column 0; 296 columns passed as 255 and 41; then the word of columns 298 and 299.
    EXPECT_EQ(p.line, (Bytes{0x00, 0x01, 0x04, 0x04, 0xFF, 0x00, 0x29, 0x01, 0x00, 0x06}));
    EXPECT_EQ(p.packets, 3);
}
