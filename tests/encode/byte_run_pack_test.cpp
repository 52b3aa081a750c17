// BYTE_RUN line packing: where runs and literals start and end, and the packet-count byte.
#include <gtest/gtest.h>

#include "encode/line_pack.h"
#include "tests/support/test_support.h"

namespace {

using flictest::Bytes;

Bytes Repeat(size_t n, uint8_t value) {
    return Bytes(n, value);
}
// Takes the left part by value, so nested calls can build a line piece by piece without changing
// an operand.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The last byte is n - 1, which the cases below rely on: Counting(127) ends in 0x7E, so appending
// 0x7E repeats its last byte. Values stay distinct only up to n = 256, where the cast wraps.
Bytes Counting(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

Bytes Pack(const Bytes& row) {
    // Room for twice the row plus the count byte. A one-byte row uses all of it: 2 * 1 + 1 = 3
    // bytes. The 0xEE filler makes a byte the packer reports but never wrote show up in the
    // comparison.
    Bytes out(2 * row.size() + 1, 0xEE);
    uint32_t length = 0;
    EXPECT_EQ(PackByteRunLine(row.data(), static_cast<uint32_t>(row.size()), out.data(), &length),
              RESULT_SUCCESS);
    EXPECT_LE(length, out.size());
    out.resize(length);
    return out;
}

// `line` is the count byte followed by the packets. A packet starting with 1 to 127 repeats its
// one data byte that often; one with the top bit set is a negative count of literal bytes, so
// 0xFE, or -2, is followed by two bytes.
struct LineCase {
    const char* name;
    Bytes row;
    Bytes line;
};

TEST(PackByteRunLine, PacksEachRowOfTheTableByteForByte) {
    // Packets stop at 127 bytes. What a 128th equal byte becomes depends on what follows it: at
    // the end of the row it is a run of one (0x01 0x41), but before a different byte it joins that
    // byte's literal (0xFE 0x41 0x42).
    const LineCase cases[] = {
        {"run then lone byte", {0x05, 0x05, 0x05, 0x09}, {0x02, 0x03, 0x05, 0xFF, 0x09}},
        {"whole row one run", {0x07, 0x07, 0x07, 0x07}, {0x01, 0x04, 0x07}},
        {"one byte", {0x41}, {0x01, 0x01, 0x41}},
        {"two different bytes", {0x41, 0x42}, {0x01, 0xFE, 0x41, 0x42}},
        {"pair then lone byte", {0x41, 0x41, 0x42}, {0x02, 0x02, 0x41, 0xFF, 0x42}},
        {"pair inside literals",
         {0x41, 0x42, 0x42, 0x43},
         {0x03, 0xFF, 0x41, 0x02, 0x42, 0xFF, 0x43}},
        {"all different", {0x01, 0x02, 0x03}, {0x01, 0xFD, 0x01, 0x02, 0x03}},
        {"128 equal", Repeat(128, 0x41), {0x02, 0x7F, 0x41, 0x01, 0x41}},
        {"130 equal", Repeat(130, 0x41), {0x02, 0x7F, 0x41, 0x03, 0x41}},
        {"254 equal", Repeat(254, 0x41), {0x02, 0x7F, 0x41, 0x7F, 0x41}},
        {"255 equal", Repeat(255, 0x41), {0x03, 0x7F, 0x41, 0x7F, 0x41, 0x01, 0x41}},
        {"127 equal then other", Join(Repeat(127, 0x41), {0x42}), {0x02, 0x7F, 0x41, 0xFF, 0x42}},
        {"128 equal then other",
         Join(Repeat(128, 0x41), {0x42}),
         {0x02, 0x7F, 0x41, 0xFE, 0x41, 0x42}},
        {"128 different", Counting(128), Join(Join({0x02, 0x81}, Counting(127)), {0xFF, 0x7F})},
        // Paths through the state machine that the lines above do not take.
        {"literal of exactly 127", Counting(127), Join({0x01, 0x81}, Counting(127))},
        {"full literal, then its last byte again", Join(Counting(127), {0x7E}),
         Join(Join({0x02, 0x81}, Counting(127)), {0x01, 0x7E})},
        {"literal loses its last byte to a pair", Join(Counting(126), {0x7D}),
         Join(Join({0x02, 0x83}, Counting(125)), {0x02, 0x7D})},
        {"run of 127 then a literal",
         Join(Repeat(127, 0x41), {0x42, 0x43}),
         {0x02, 0x7F, 0x41, 0xFE, 0x42, 0x43}},
        {"run of 128: its last byte opens the literal",
         Join(Repeat(128, 0x41), {0x42, 0x43}),
         {0x02, 0x7F, 0x41, 0xFD, 0x41, 0x42, 0x43}},
        {"lone byte then a run reaching 127",
         Join({0x01}, Repeat(127, 0x41)),
         {0x02, 0xFF, 0x01, 0x7F, 0x41}},
        {"alternating bytes",
         {0x01, 0x02, 0x01, 0x02, 0x01},
         {0x01, 0xFB, 0x01, 0x02, 0x01, 0x02, 0x01}},
        {"lone bytes and pairs alternating",
         {0x01, 0x02, 0x02, 0x01, 0x02, 0x02},
         {0x04, 0xFF, 0x01, 0x02, 0x02, 0xFF, 0x01, 0x02, 0x02}},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(Pack(c.row), c.line) << c.name;
    }
    // One count byte, a literal of 1 + 127 bytes and a literal of 1 + 1 bytes: 131.
    EXPECT_EQ(Pack(Counting(128)).size(), 131u);
}

// The count byte holds the number of packets while it can, and 0 ("fill the row by its width")
// once the line has more; it never wraps.
TEST(PackByteRunLine, StoresThePacketCountOrZeroPastTheByte) {
    const struct {
        int packets;
        uint8_t count;
    } cases[] = {{254, 254}, {255, 255}, {256, 0}, {300, 0}, {700, 0}};
    for (const auto& c : cases) {
        // Pairs of equal bytes, each its own run packet.
        Bytes row;
        // The value flips between 0 and 1 from pair to pair. With one value throughout,
        // neighbouring pairs would merge into runs of 127 and the packet count would collapse.
        for (int i = 0; i < c.packets; ++i) row.insert(row.end(), 2, static_cast<uint8_t>(i % 2));
        const Bytes line = Pack(row);
        // Each run packet takes two bytes, so the length proves the number of packets even where
        // the count byte can no longer tell it: 256 packets make 513 bytes.
        ASSERT_EQ(line.size(), 1u + 2u * c.packets) << c.packets;
        EXPECT_EQ(line[0], c.count) << c.packets << " packets";
    }
}

TEST(PackByteRunLine, NeverOutgrowsTwiceTheRowPlusOne) {
    // Alternating lone bytes and pairs are the costliest shapes the packer meets.
    const Bytes shapes[] = {
        {0x01, 0x02, 0x02, 0x03, 0x04, 0x04, 0x05},
        Join(Repeat(127, 1), {2}),
        {0x09},
    };
    // The single byte meets the limit exactly, 3 bytes against 3; the seven-byte row stays below
    // its limit of 15.
    for (const Bytes& row : shapes) {
        EXPECT_LE(Pack(row).size(), 2 * row.size() + 1);
    }
}

TEST(PackByteRunLine, EmptyRowIsJustTheCountByte) {
    // The buffer has just the 2 * 0 + 1 bytes an empty row is allowed, and the row pointer may be
    // null because the width is 0. The odd starting values show that both outputs are really
    // written.
    uint8_t out[1] = {0xEE};
    uint32_t length = 99;
    EXPECT_EQ(PackByteRunLine(nullptr, 0, out, &length), RESULT_SUCCESS);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(out[0], 0);
}

}  // namespace
