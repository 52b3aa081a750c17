#include "container/content_hash.h"

#include <cstring>

#include "container/file_io.h"
#include "host/owners.h"

namespace {

constexpr uint64_t kLaneFactor = 0x9E3779B97F4A7C15u;  // odd, so multiplying is invertible
constexpr uint64_t kMixFactor = 0xD6E8FEB86659FD93u;
constexpr uint32_t kReadBlockBytes = 256 * 1024;  // past the kernel's own buffer: read directly
constexpr uint32_t kSmallRangeBytes = 4096;

uint64_t LoadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

uint64_t Rotate(uint64_t v, unsigned bits) {
    return (v << (bits & 63)) | (v >> ((64 - bits) & 63));
}

// Spreads every bit of a lane over the whole word (an invertible mix).
uint64_t Mix(uint64_t v) {
    v ^= v >> 32;
    v *= kMixFactor;
    v ^= v >> 29;
    v *= kLaneFactor;
    v ^= v >> 32;
    return v;
}

}  // namespace

namespace {

// Lanes in locals: written through the object, every step would be stored and loaded again,
// since the bytes hashed could alias them.
constexpr int kLanes = ContentHash::kLanes;

void AddStripes(uint64_t* lanes, const uint8_t* bytes, uint32_t stripes) {
    uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    uint64_t e = lanes[4], f = lanes[5], g = lanes[6], h = lanes[7];
    for (uint32_t i = 0; i < stripes; ++i, bytes += 8 * kLanes) {
        a = (a ^ LoadWord(bytes)) * kLaneFactor;
        b = (b ^ LoadWord(bytes + 8)) * kLaneFactor;
        c = (c ^ LoadWord(bytes + 16)) * kLaneFactor;
        d = (d ^ LoadWord(bytes + 24)) * kLaneFactor;
        e = (e ^ LoadWord(bytes + 32)) * kLaneFactor;
        f = (f ^ LoadWord(bytes + 40)) * kLaneFactor;
        g = (g ^ LoadWord(bytes + 48)) * kLaneFactor;
        h = (h ^ LoadWord(bytes + 56)) * kLaneFactor;
        a ^= a >> 29;
        b ^= b >> 29;
        c ^= c >> 29;
        d ^= d >> 29;
        e ^= e >> 29;
        f ^= f >> 29;
        g ^= g >> 29;
        h ^= h >> 29;
    }
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
    lanes[4] = e;
    lanes[5] = f;
    lanes[6] = g;
    lanes[7] = h;
}

}  // namespace

void ContentHash::AddStripe(const uint8_t* stripe) {
    AddStripes(lanes_, stripe, 1);
}

void ContentHash::Add(const uint8_t* bytes, uint32_t count) {
    total_ += count;
    if (pendingBytes_ > 0) {
        const uint32_t part =
            count < kStripeBytes - pendingBytes_ ? count : kStripeBytes - pendingBytes_;
        std::memcpy(pending_ + pendingBytes_, bytes, part);
        pendingBytes_ += part;
        bytes += part;
        count -= part;
        if (pendingBytes_ < kStripeBytes) return;
        AddStripe(pending_);
        pendingBytes_ = 0;
    }
    const uint32_t stripes = count / kStripeBytes;
    AddStripes(lanes_, bytes, stripes);
    bytes += stripes * kStripeBytes;
    count -= stripes * kStripeBytes;
    std::memcpy(pending_, bytes, count);
    pendingBytes_ = count;
}

uint64_t ContentHash::Value() const {
    ContentHash last = *this;
    // The unfinished stripe is padded with zeros; the byte count tells such padding from zeros
    // that were added.
    std::memset(last.pending_ + last.pendingBytes_, 0, kStripeBytes - last.pendingBytes_);
    if (last.pendingBytes_ > 0) last.AddStripe(last.pending_);
    uint64_t value = Mix(total_);
    for (int k = 0; k < kLanes; ++k) {
        value = Mix(value ^ Rotate(last.lanes_[k], 17u * static_cast<unsigned>(k)));
    }
    return value;
}

Result HashFileBytes(int32_t file, uint32_t from, uint32_t to, ContentHash* hash) {
    if (to < from) return RESULT_READ_FAILED;
    Result r = SeekTo(file, from);
    if (r != RESULT_SUCCESS) return r;
    uint32_t left = to - from;
    if (left == 0) return RESULT_SUCCESS;
    // A record or two, as page seeking checks, needs no block of its own.
    if (left <= kSmallRangeBytes) {
        uint8_t bytes[kSmallRangeBytes];
        r = ReadRecord(file, bytes, left);
        if (r != RESULT_SUCCESS) return r;
        hash->Add(bytes, left);
        return RESULT_SUCCESS;
    }
    KernelBlock block(left < kReadBlockBytes ? left : kReadBlockBytes);
    if (!block.ok()) return RESULT_NO_MEMORY;
    while (left > 0) {
        const uint32_t part = left < kReadBlockBytes ? left : kReadBlockBytes;
        r = ReadRecord(file, block.get(), part);
        if (r != RESULT_SUCCESS) return r;
        hash->Add(block.get(), part);
        left -= part;
    }
    return RESULT_SUCCESS;
}
