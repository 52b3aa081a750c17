// A fast 64-bit hash of a file's bytes, to tell a file left as it was from one changed since.
#pragma once

#include <cstdint>

#include "host/result.h"

// Bytes may be added in pieces of any size: the same bytes give the same value however they are
// split, so a hash taken up to some offset can be copied and carried on over what follows it.
// It is no guard against a collision made on purpose; it catches files changed by accident or
// by another writer. Eight independent lanes keep the multiplier busy; each step of a lane is
// invertible, so a change confined to one lane always changes the value.
class ContentHash {
  public:
    static constexpr int kLanes = 8;

    void Add(const uint8_t* bytes, uint32_t count);
    uint64_t Value() const;

  private:
    static constexpr uint32_t kStripeBytes = 8 * kLanes;
    void AddStripe(const uint8_t* stripe);

    uint64_t lanes_[kLanes] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                               0x082EFA98EC4E6C89u, 0x452821E638D01377u, 0xBE5466CF34E90C6Cu,
                               0xC0AC29B7C97C50DDu, 0x3F84D5B5B5470917u};
    uint8_t pending_[kStripeBytes] = {};
    uint32_t pendingBytes_ = 0;
    uint64_t total_ = 0;
};

// Adds the file's bytes from `from` up to `to` to `hash`, reading in large blocks; the file is
// left positioned at `to`.
Result HashFileBytes(int32_t file, uint32_t from, uint32_t to, ContentHash* hash);
