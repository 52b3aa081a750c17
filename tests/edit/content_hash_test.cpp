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

TEST(ContentHash, SameBytesGiveTheSameValueHoweverTheyAreSplit) {
    const Bytes b = Sample(1000);
    const uint64_t whole = HashInPieces(b, b.size());
    for (const size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 999u}) {
        EXPECT_EQ(HashInPieces(b, piece), whole) << piece;
    }
    // A hash taken part way and carried on over the rest gives the same value.
    ContentHash part;
    part.Add(b.data(), 517);
    ContentHash copy = part;
    copy.Add(b.data() + 517, 483);
    EXPECT_EQ(copy.Value(), whole);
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

}  // namespace
}  // namespace flictest
