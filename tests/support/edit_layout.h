// Reading back what a save or deletion left on disk: the file header, the records walked from
// the first frame, and each record's chunks; and the checks that tie a file to a list of pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/layouts.h"
#include "tests/support/edit_host.h"

namespace flictest {

struct ChunkInfo {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t type = 0;
};

struct RecordInfo {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t type = 0;
    uint16_t chunkCount = 0;
    std::vector<ChunkInfo> chunks;  // as laid out, for FRAME_TYPE records
    std::vector<uint16_t> ChunkTypes() const;
};

struct FileLayout {
    FlicHeader header{};
    std::vector<RecordInfo> records;  // every whole record from the first-frame offset on
    uint32_t end = 0;                 // where the walk stopped
};

FileLayout ReadLayout(const Bytes& file);
// Offset of record `index` from the header's first-frame offset (`end` of the walk past the last).
uint32_t RecordOffset(const FileLayout& layout, size_t index);

// The file in one read.
Bytes ReadWholeFile(const std::string& path);
// Picture of page `page` as fltInfo + fltLoad deliver it.
Picture LoadedPicture(const std::string& path, int32_t page, int32_t* result);
// The canvas after decoding frames 0..count-1 onto a fresh cleared state, and its palette.
Bytes DecodedCanvas(const std::string& path, uint16_t count, int32_t* result,
                    Bytes* palette = nullptr);

// The file holds exactly `pages`: header frames, oframe1 = 128, oframe2 at page 2 (behind page 1
// for one page, oframe1 for none), size = file length, the walk of `frames` records landing on
// the closing frame (when `closing`) that ends at size, and every page loading to its picture
// and palette. Reports through gtest.
void ExpectAnimation(const std::string& path, const std::vector<Picture>& pages, bool closing);
// Decoding every page and then the closing frame gives page 1's pixels and palette again.
void ExpectClosingLoopsToFirstPage(const std::string& path, const std::vector<Picture>& pages);

}  // namespace flictest

namespace flictest {

// Saves `pictures` as a new file and appends the rest; returns them as the expected pages.
std::vector<Picture> SaveAnimation(const std::string& path, const std::vector<Picture>& pictures,
                                   bool withStamp = false);
// Pictures of one size from consecutive seeds.
std::vector<Picture> SeededPictures(uint16_t width, uint16_t height, size_t count,
                                    uint32_t firstSeed);
// Cuts the closing frame off a file the module wrote, with the header's size following.
void DropClosingFrame(const std::string& path);
// The bytes of one record.
Bytes RecordBytes(const Bytes& file, const RecordInfo& record);

}  // namespace flictest
