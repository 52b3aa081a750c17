/*
 * Decides whether a file is still the one a kept state was built from. TakeFileCheck records
 * length, header and a hash over a range; CheckFileUnchanged later compares the cheap parts first
 * and reads the range again only when they match. Hashing moves the file's position, so callers
 * must not count on it afterwards.
 */
#include "container/file_check.h"

#include <cstring>

bool SameLengthAndHeader(const FileCheck& check, uint32_t length, const FlicHeader& header) {
    return check.length == length && std::memcmp(&check.header, &header, sizeof(header)) == 0;
}

Result TakeFileCheck(int32_t file, uint32_t length, const FlicHeader& header, uint32_t from,
                     uint32_t to, FileCheck* check, const ContentHash* prefix, uint32_t prefixTo) {
    if (from > to || to > length || (prefix != nullptr && (prefixTo < from || prefixTo > to))) {
        return RESULT_BAD_FORMAT;
    }
    // Works on a copy, so *prefix stays as it was. With from 0, prefixTo 1000 and to 5000, only
    // 4000 bytes are read.
    ContentHash hash = prefix != nullptr ? *prefix : ContentHash();
    const uint32_t hashedTo = prefix != nullptr ? prefixTo : from;
    // Nothing left to read asks nothing of the file.
    if (hashedTo < to) {
        const Result r = HashFileBytes(file, hashedTo, to, &hash);
        if (r != RESULT_SUCCESS) return r;
    }
    check->length = length;
    // Copied as raw bytes because SameLengthAndHeader compares raw bytes.
    std::memcpy(&check->header, &header, sizeof(header));
    check->from = from;
    check->to = to;
    check->hash = hash.Value();
    return RESULT_SUCCESS;
}

Result CheckFileUnchanged(int32_t file, uint32_t length, const FlicHeader& header,
                          const FileCheck& kept, bool* same, uint32_t split,
                          ContentHash* upToSplit) {
    *same = false;
    // A mismatch is an answer, not an error: *same stays false and nothing is read.
    if (!SameLengthAndHeader(kept, length, header) || kept.from > kept.to || kept.to > length) {
        return RESULT_SUCCESS;
    }
    ContentHash hash;
    Result r = RESULT_SUCCESS;
    if (upToSplit != nullptr) {
        if (split < kept.from || split > kept.to) return RESULT_SUCCESS;
        // One running hash serves both parts, as a split does not change its value.
        r = HashFileBytes(file, kept.from, split, &hash);
        if (r != RESULT_SUCCESS) return r;
        *upToSplit = hash;
        r = HashFileBytes(file, split, kept.to, &hash);
    } else {
        r = HashFileBytes(file, kept.from, kept.to, &hash);
    }
    if (r != RESULT_SUCCESS) return r;
    *same = hash.Value() == kept.hash;
    return RESULT_SUCCESS;
}
