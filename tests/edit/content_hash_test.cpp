// The hash that tells a file left as it was from one changed since.
#include "container/content_hash.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/test_support.h"

namespace flictest {
namespace {

Bytes Sample(size_t n) {
    Bytes b(n);
    uint32_t s = 12345;
    for (uint8_t& v : b) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(s >> 24);
    }
    return b;
}

uint64_t HashInPieces(const Bytes& b, size_t piece) {
    ContentHash h;
    for (size_t at = 0; at < b.size(); at += piece) {
        const size_t n = std::min(piece, b.size() - at);
        h.Add(b.data() + at, static_cast<uint32_t>(n));
    }
    return h.Value();
}

// The value is XXH3's (64 bits): the empty input's is the one xxHash publishes; the others are
// XXH3_64bits of the same bytes in one call. The page-sized input takes the processor's widest
// step where it has one, and must still give the plain step's value.
TEST(ContentHash, IsXxh3OfTheBytes) {
    const struct {
        size_t bytes;
        uint64_t value;
    } cases[] = {
        {0, 0x2D06800538D394C2u},
        {200, 0xB95148A8B3A5F403u},
        {1000, 0x363B0E11214F06A2u},
        {307200, 0xA7C8829C8AEE1357u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashInPieces(Sample(c.bytes), c.bytes + 1), c.value) << c.bytes;
    }
}

TEST(ContentHash, SameBytesGiveTheSameValueHoweverTheyAreSplit) {
    const struct {
        size_t bytes;
        size_t pieces[10];
    } cases[] = {
        {1000, {1, 3, 31, 32, 33, 64, 999}},
        // Pieces below and above the size from which the wide step is taken, so that both steps
        // carry on one another's state.
        {307200, {1, 63, 1023, 1024, 1025, 4096, 65536, 100000, 307199}},
    };
    for (const auto& c : cases) {
        const Bytes b = Sample(c.bytes);
        const uint64_t whole = HashInPieces(b, b.size());
        for (const size_t piece : c.pieces) {
            if (piece == 0) break;
            EXPECT_EQ(HashInPieces(b, piece), whole) << c.bytes << " in pieces of " << piece;
        }
        // A hash taken part way and carried on over the rest gives the same value.
        const size_t split = c.bytes / 2 + 17;
        ContentHash part;
        part.Add(b.data(), static_cast<uint32_t>(split));
        ContentHash copy = part;
        copy.Add(b.data() + split, static_cast<uint32_t>(c.bytes - split));
        EXPECT_EQ(copy.Value(), whole) << c.bytes;
        // The part itself is left as it was by the copy carried on.
        part.Add(b.data() + split, static_cast<uint32_t>(c.bytes - split));
        EXPECT_EQ(part.Value(), whole) << c.bytes;
    }
}

TEST(ContentHash, EveryByteChangedOrAddedChangesTheValue) {
    const Bytes b = Sample(200);
    std::set<uint64_t> values = {HashInPieces(b, 200)};
    for (size_t i = 0; i < b.size(); ++i) {
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes c = b;
            c[i] ^= flip;
            values.insert(HashInPieces(c, 200));
        }
    }
    EXPECT_EQ(values.size(), 1 + 3 * b.size());
    // Zeros added at the end are bytes too, not padding.
    Bytes longer = b;
    for (int k = 0; k < 40; ++k) {
        longer.push_back(0);
        EXPECT_TRUE(values.insert(HashInPieces(longer, 7)).second) << k;
    }
}

// A page-sized record rewritten in place, its length kept: a byte changed anywhere (every byte of
// the first and last stripes, and through the middle at a step that meets every lane of a
// stripe), a run of bytes, or two records' halves exchanged, is told from the record read before.
TEST(ContentHash, ARecordRewrittenInPlaceIsTold) {
    const Bytes b = Sample(307200);
    const uint64_t before = HashInPieces(b, b.size());
    std::set<uint64_t> values = {before};
    size_t made = 1;
    const auto told = [&](const Bytes& c, const char* what, size_t at) {
        ++made;
        EXPECT_TRUE(values.insert(HashInPieces(c, 65536)).second) << what << " at " << at;
    };
    std::vector<size_t> places;
    for (size_t i = 0; i < 64; ++i) places.push_back(i);
    for (size_t i = 64; i < b.size() - 64; i += 997) places.push_back(i);
    for (size_t i = b.size() - 64; i < b.size(); ++i) places.push_back(i);
    for (const size_t at : places) {
        Bytes c = b;
        c[at] ^= 0x01;
        told(c, "a bit", at);
    }
    for (const size_t at : {size_t{0}, size_t{4096}, b.size() - 320}) {
        Bytes c = b;
        std::fill(c.begin() + static_cast<ptrdiff_t>(at),
                  c.begin() + static_cast<ptrdiff_t>(at + 320), uint8_t{0});
        told(c, "a row cleared", at);
    }
    Bytes swapped(b.begin() + b.size() / 2, b.end());
    swapped.insert(swapped.end(), b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() / 2));
    told(swapped, "halves exchanged", 0);
    EXPECT_EQ(values.size(), made);
}

}  // namespace
}  // namespace flictest
