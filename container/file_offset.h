// Offsets and lengths of a file, summed in 64 bits. The kernel seeks with a signed 32-bit offset,
// so no record may start or end beyond kMaxFileOffset: a sum past it is no place in a file the
// format can hold, and is refused instead of wrapping round.
#pragma once

#include <cstdint>

#include "container/file_io.h"
#include "host/result.h"

// Whether a file can hold a record or byte that ends at `end`.
inline bool FileCanHold(uint64_t end) {
    return end <= kMaxFileOffset;
}

// `at` + `count` into `*end`; RESULT_BAD_FORMAT when the sum lies beyond kMaxFileOffset, and
// `*end` is then left as it was.
inline Result OffsetAfter(uint64_t at, uint64_t count, uint32_t* end) {
    if (!FileCanHold(at) || count > kMaxFileOffset - at) return RESULT_BAD_FORMAT;
    *end = static_cast<uint32_t>(at + count);
    return RESULT_SUCCESS;
}

// Whether `from` <= `to` <= `length`: a stretch of a file of `length` bytes, as offsets an edit
// found there must make.
inline bool InFileOrder(uint64_t from, uint64_t to, uint64_t length) {
    return from <= to && to <= length;
}

// A length going from `before` to `after`, as the header's size field takes it: by how much, and
// whether it grows. Both lie within a file, so the difference is exact in 32 bits.
struct LengthChange {
    uint32_t delta;
    bool grows;
};

inline LengthChange ChangeOfLength(uint64_t before, uint64_t after) {
    if (after >= before) return LengthChange{static_cast<uint32_t>(after - before), true};
    return LengthChange{static_cast<uint32_t>(before - after), false};
}
