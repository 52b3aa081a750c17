// A fast 64-bit hash of a file's bytes, to tell a file left as it was from one changed since.
#pragma once

#include <cstdint>

#include "host/result.h"

// Bytes may be added in pieces of any size: the same bytes give the same value however they are
// split, so a hash taken up to some offset can be copied and carried on over what follows it.
// The value is xxHash's XXH3 (64 bits) of the bytes: any change to them, their number included,
// changes it but for a chance of one in 2^64. It is no guard against a collision made on
// purpose; it catches files changed by accident or by another writer. On x86-64 the bytes are
// taken 32 at a time where the processor has AVX2, which hashes about as fast as memcpy copies.
class ContentHash {
  public:
    ContentHash();

    void Add(const uint8_t* bytes, uint32_t count);
    uint64_t Value() const;

  private:
    // XXH3's streaming state, kept in place so that a hash is a plain value to copy (checked
    // against the library's own size and alignment where it is defined).
    static constexpr uint32_t kStateBytes = 576;
    alignas(64) unsigned char state_[kStateBytes];
};

// Adds the file's bytes from `from` up to `to` to `hash`, reading in large blocks; the file is
// left positioned at `to`.
Result HashFileBytes(int32_t file, uint32_t from, uint32_t to, ContentHash* hash);
