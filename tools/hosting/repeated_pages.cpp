/*
 * Walks the records once and notes for each page whether its stored bytes equal those of the page
 * before. Sizes are compared first, and bytes are read only when they match. Whatever stops the
 * walk early leaves the answers gathered so far, and pages beyond them count as not repeating.
 */
#include "tools/hosting/repeated_pages.h"

#include <algorithm>

#include "container/file_io.h"
#include "container/frame_table.h"
#include "container/owners.h"
#include "tools/hosting/record_walk.h"

void RepeatedPages::Learn(const std::string& path) {
    repeats_.clear();
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return;
    FlicHeader header{};
    if (KernelSeek(file.get(), 0, KERNEL_SEEK_SET) != 0 ||
        KernelRead(file.get(), &header, kFlicHeaderSize) != static_cast<int32_t>(kFlicHeaderSize) ||
        header.frames > kMaxFrames) {
        return;
    }
    RecordReader reader;
    if (reader.Begin(file.get()) != RESULT_SUCCESS) return;
    FrameRecords records(header, reader);
    if (records.Begin() != RESULT_SUCCESS) return;
    // Records are read only beside one of the same size: most records differ in size.
    std::vector<uint8_t> before, bytes;
    uint64_t beforeOffset = 0;
    uint64_t beforeSize = 0;
    bool beforeRead = false;
    auto read = [&reader](uint64_t offset, uint64_t size, std::vector<uint8_t>* out) {
        out->resize(static_cast<size_t>(size));
        return size == 0 ||
               reader.ReadAt(offset, out->data(), static_cast<uint32_t>(size)) == RESULT_SUCCESS;
    };
    // Strictly below header.frames, so the closing frame gets no entry.
    while (records.index() < header.frames && records.offset() < reader.fileLength()) {
        const WalkedRecord walked = records.Next();
        if (!walked.ok()) return;
        // The bytes the file holds of the record (its padding may be cut off at the end).
        const uint64_t end =
            std::min<uint64_t>(walked.offset + walked.header.size, reader.fileLength());
        const uint64_t size = end - walked.offset;
        bool repeats = false;
        // The first page has nothing before it. With sizes 40, 40, 40 and 52, the second page
        // reads two records, the third only its own, and the fourth none.
        if (!repeats_.empty() && size == beforeSize) {
            if (!beforeRead && !read(beforeOffset, beforeSize, &before)) return;
            if (!read(walked.offset, size, &bytes)) return;
            repeats = bytes == before;
            // The current bytes become the ones to compare with next, so a run of equal sizes
            // reads each record once.
            std::swap(before, bytes);
            beforeRead = true;
        } else {
            beforeRead = false;
        }
        // Exactly one entry for each accepted record, since Repeats() finds page n at position n -
        // 1.
        repeats_.push_back(repeats);
        beforeOffset = walked.offset;
        beforeSize = size;
    }
}
