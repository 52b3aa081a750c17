// The one rule for "this file has not changed" since something kept was built from it: the same
// length, the same header, and the same bytes over the range the kept state was built from. The
// kernel services give no file identity or modification time, so the bytes are the witness.
#pragma once

#include <cstdint>

#include "container/content_hash.h"
#include "container/layouts.h"
#include "host/result.h"

struct FileCheck {
    uint32_t length = 0;
    FlicHeader header{};
    uint32_t from = 0;  // the bytes [from, to) hash to `hash`
    uint32_t to = 0;
    uint64_t hash = 0;
};

// Whether length and header are those of `check`: the first half of the rule, enough to tell
// another file, or a file edited to another length or header, without reading it.
bool SameLengthAndHeader(const FileCheck& check, uint32_t length, const FlicHeader& header);

// Takes the check of `file`, `length` bytes long with `header`, over [from, to); `*prefix`, when
// given, already holds the hash of the bytes [from, prefixTo), which are then not read again.
Result TakeFileCheck(int32_t file, uint32_t length, const FlicHeader& header, uint32_t from,
                     uint32_t to, FileCheck* check, const ContentHash* prefix = nullptr,
                     uint32_t prefixTo = 0);

// `*same` tells whether `file`, `length` bytes long with `header`, is as `kept` describes it.
// `*upToSplit`, when given, receives the hash of the bytes [kept.from, split), read on the way.
// A read or seek that fails is returned.
Result CheckFileUnchanged(int32_t file, uint32_t length, const FlicHeader& header,
                          const FileCheck& kept, bool* same, uint32_t split = 0,
                          ContentHash* upToSplit = nullptr);
