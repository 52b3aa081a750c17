/*
 * Reads back files that a save or deletion left on disk and checks them against a list of expected
 * pages. ReadLayout turns the bytes into records and chunks without decoding, and RecordOffset
 * lets the checks ask where a page begins or ends. Pixels and colours come by two other routes:
 * LoadPage for one page, DecodeFrames for the canvas after a run of frames. The builders make
 * files by saving pictures through SaveHost and return them as the pages to expect.
 */
#include "tests/support/edit_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "container/bytes.h"
#include "container/owners.h"
#include "decode/frames.h"
#include "host/kernel.h"

namespace flictest {

std::vector<uint16_t> RecordInfo::ChunkTypes() const {
    std::vector<uint16_t> types;
    for (const ChunkInfo& c : chunks) types.push_back(c.type);
    return types;
}

FileLayout ReadLayout(const Bytes& file) {
    FileLayout layout;
    layout.header = HeaderOf(file);
    uint64_t at = FirstFrameOffset(layout.header);
    // `at` is 64-bit, so adding a damaged record's huge size cannot wrap round and pass the bounds
    // check below.
    while (at + kFrameHeaderSize <= file.size()) {
        RecordInfo record;
        record.offset = static_cast<uint32_t>(at);
        record.size = LoadU32(&file[at]);
        record.type = LoadU16(&file[at + 4]);
        record.chunkCount = LoadU16(&file[at + 6]);
        // A size below the header's own would stall the walk (0 would loop for ever). The bad
        // record is not listed, and `end` stays at its start.
        if (record.size < kFrameHeaderSize || at + record.size > file.size()) break;
        if (record.type == FRAME_TYPE) {
            uint64_t c = at + kFrameHeaderSize;
            // Both the record's count and its size bound the walk, so a count that is too high
            // cannot lead into the next record.
            for (uint16_t i = 0; i < record.chunkCount && c + kChunkHeaderSize <= at + record.size;
                 ++i) {
                ChunkInfo chunk{static_cast<uint32_t>(c), LoadU32(&file[c]), LoadU16(&file[c + 4])};
                record.chunks.push_back(chunk);
                // The undersized chunk is already listed, so a test can see it, but nothing behind
                // it can be located.
                if (chunk.size < kChunkHeaderSize) break;
                c += chunk.size;
            }
        }
        layout.records.push_back(record);
        at += record.size;
    }
    layout.end = static_cast<uint32_t>(at);
    return layout;
}

// With three records, index 3 gives `end`, the offset just behind the last one; any higher index
// gives the same.
uint32_t RecordOffset(const FileLayout& layout, size_t index) {
    if (index < layout.records.size()) return layout.records[index].offset;
    return layout.end;
}

namespace {
// Only the header, so that checks of every page do not read the whole file each time.
FlicHeader HeaderOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Zero-filled at full size, so a missing or short file yields zeros for the bytes it lacks.
    Bytes bytes(kFlicHeaderSize, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), kFlicHeaderSize);
    return HeaderOf(bytes);
}
}  // namespace

Bytes ReadWholeFile(const std::string& path) {
    // Opened at the end so that tellg gives the length; the seek back to 0 must come before the
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Width and height come from the file header even when loading fails, so callers must check
// `*result` before using the picture.
Picture LoadedPicture(const std::string& path, int32_t page, int32_t* result) {
    const LoadedPage loaded = LoadPage(path, page);
    *result = loaded.result;
    Picture p;
    const FlicHeader header = HeaderOfFile(path);
    p.width = header.width;
    p.height = header.height;
    p.pixels = loaded.pixels;
    p.palette = loaded.palette;
    return p;
}

Bytes DecodedCanvas(const std::string& path, uint16_t count, int32_t* result, Bytes* palette) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    *result = RESULT_OPEN_FAILED;
    if (!file.ok()) return {};
    const FlicHeader header = HeaderOfFile(path);
    ScratchState state;
    *result = state.SetUpCanvas(header.width, header.height);
    if (*result != RESULT_SUCCESS) return {};
    *result = DecodeFrames(header, file.get(), state.get(), count, 0);
    // Rows are packed without padding, which lets the whole canvas be compared with
    // Picture::pixels. It is filled even if decoding failed.
    Bytes canvas(static_cast<size_t>(header.width) * header.height);
    for (int32_t r = 0; r < header.height; ++r) {
        KernelGetRow(&state.get()->canvas, &canvas[static_cast<size_t>(r) * header.width], r,
                     header.width);
    }
    // Copied out because the state is gone once this function returns.
    if (palette != nullptr) palette->assign(state.get()->palette, state.get()->palette + 768);
    return canvas;
}

void ExpectAnimation(const std::string& path, const std::vector<Picture>& pages, bool closing) {
    const Bytes bytes = ReadWholeFile(path);
    const FileLayout layout = ReadLayout(bytes);
    const FlicHeader& h = layout.header;
    const size_t frames = pages.size();
    ASSERT_EQ(h.frames, frames);
    EXPECT_EQ(h.type, FLIC_TYPE_FLC);
    EXPECT_EQ(h.oframe1, kFlicHeaderSize);
    EXPECT_EQ(h.size, bytes.size());
    // Stops here when pages are missing, since RecordOffset would otherwise answer with `end` for
    // them.
    ASSERT_GE(layout.records.size(), frames) << "the walk of the counted frames leaves the file";
    EXPECT_EQ(h.oframe2, frames == 0 ? h.oframe1 : RecordOffset(layout, 1));
    const uint32_t behindPages = RecordOffset(layout, frames);
    if (closing) {
        // Must be an ASSERT: the next line indexes the record behind the pages.
        ASSERT_EQ(layout.records.size(), frames + 1) << "no closing frame behind the pages";
        EXPECT_EQ(behindPages + layout.records[frames].size, h.size);
    } else {
        EXPECT_EQ(layout.records.size(), frames);
        EXPECT_EQ(behindPages, h.size);
    }
    for (size_t k = 0; k < frames; ++k) {
        // LoadPage counts pages from 1, the list from 0.
        const LoadedPage loaded = LoadPage(path, static_cast<int32_t>(k + 1));
        ASSERT_EQ(loaded.result, RESULT_SUCCESS) << "page " << k + 1;
        EXPECT_EQ(loaded.pixels, pages[k].pixels) << "pixels of page " << k + 1;
        EXPECT_EQ(loaded.palette, pages[k].palette) << "palette of page " << k + 1;
    }
}

void ExpectClosingLoopsToFirstPage(const std::string& path, const std::vector<Picture>& pages) {
    ASSERT_FALSE(pages.empty());
    int32_t result = 0;
    Bytes palette;
    // One frame more than the pages: for three pages, frames 0 to 3 are decoded, the last being
    // the closing frame.
    const Bytes canvas =
        DecodedCanvas(path, static_cast<uint16_t>(pages.size() + 1), &result, &palette);
    ASSERT_EQ(result, RESULT_SUCCESS);
    EXPECT_EQ(canvas, pages.front().pixels) << "the closing frame does not lead back to page 1";
    EXPECT_EQ(palette, pages.front().palette) << "page 1 comes back in other colours";
}

}  // namespace flictest

namespace flictest {

std::vector<Picture> SaveAnimation(const std::string& path, const std::vector<Picture>& pictures,
                                   bool withStamp) {
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Only the first save can carry a stamp, and only it goes without the append flag, so it
        // starts the file that the others extend.
        SaveHost host(pictures[i], false, withStamp && i == 0);
        const int32_t r = host.Save(path, 1, 0, i == 0 ? 0 : SAVE_FLAG_APPEND);
        EXPECT_EQ(r, RESULT_SUCCESS) << "building page " << i + 1;
    }
    return pictures;
}

std::vector<Picture> SeededPictures(uint16_t width, uint16_t height, size_t count,
                                    uint32_t firstSeed) {
    std::vector<Picture> pictures;
    for (size_t i = 0; i < count; ++i) {
        // Seeds run on from the first: 5 with a count of 3 gives 5, 6 and 7.
        pictures.push_back(SeededPicture(width, height, firstSeed + static_cast<uint32_t>(i)));
    }
    return pictures;
}

// `record` must come from ReadLayout of these same bytes, which guarantees that its range lies
// inside them.
Bytes RecordBytes(const Bytes& file, const RecordInfo& record) {
    return Bytes(file.begin() + record.offset, file.begin() + record.offset + record.size);
}

void DropClosingFrame(const std::string& path) {
    Bytes bytes = ReadWholeFile(path);
    const FileLayout layout = ReadLayout(bytes);
    // The header's count leaves the closing frame out, so with three pages this is the offset of
    // record 3. Without a closing frame it is the end of the walk, and no whole record is cut.
    const uint32_t end = RecordOffset(layout, layout.header.frames);
    bytes.resize(end);
    FlicHeader header = layout.header;
    // The size must follow the cut, as ExpectAnimation compares it with the file's length; the
    // frame count stays as it is.
    header.size = end;
    std::memcpy(bytes.data(), &header, sizeof(header));
    WriteFileBytes(path, bytes);
}

}  // namespace flictest
