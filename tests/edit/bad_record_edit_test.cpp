// Edits of files whose records the reader refuses: every mode gives RESULT_BAD_FORMAT before it
// changes a byte, as the decoder would refuse the same records.
#include <gtest/gtest.h>

#include "host/exports.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

constexpr uint16_t kW = 5;
constexpr uint16_t kH = 3;
constexpr uint16_t kPages = 4;
// Frame header, full palette chunk, FLI_COPY chunk of kW x kH.
constexpr uint32_t kRecordSize = kW * kH + kFullFrameOverhead;

void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

Bytes FourFullFrames() {
    HeaderFields fields;
    fields.width = kW;
    fields.height = kH;
    fields.frames = kPages;
    std::vector<Bytes> records;
    for (uint32_t k = 0; k < kPages; ++k) {
        const Picture p = SeededPicture(kW, kH, 60 + k);
        records.push_back(Frame({FullPaletteChunk(p.palette), CopyChunk(p.pixels)}));
    }
    return FlicFile(fields, records);
}

int32_t DeletePage(const std::string& path, int32_t page) {
    DeletePageRequest request{};
    request.fileName = path.c_str();
    request.pageNumber = page;
    return fltDeletePage(&request);
}

struct Edit {
    const char* name;
    int32_t page;
    uint32_t saveFlags;
    uint32_t flags;
    bool deletion;
};

constexpr Edit kEdits[] = {
    {"replace page 1", 1, SAVE_FLAGS_REPLACE, 0, false},
    {"replace page 2", 2, SAVE_FLAGS_REPLACE, 0, false},
    {"replace the last page", kPages, SAVE_FLAGS_REPLACE, 0, false},
    {"insert before page 1", 1, SAVE_FLAGS_INSERT, 0, false},
    {"insert before page 2", 2, SAVE_FLAGS_INSERT, 0, false},
    {"insert before page 3", 3, SAVE_FLAGS_INSERT, 0, false},
    {"append", 1, 0, SAVE_FLAG_APPEND, false},
    {"delete page 1", 1, 0, 0, true},
    {"delete page 2", 2, 0, 0, true},
    {"delete the last page", kPages, 0, 0, true},
};

Result RunEdit(const Edit& e, const std::string& path) {
    if (e.deletion) return DeletePage(path, e.page);
    SaveHost host(SeededPicture(kW, kH, 7));
    return host.Save(path, e.page, e.saveFlags, e.flags);
}

// The damage sits in the first record (which every edit reads) or in page 2's record (which
// every edit but an insert before page 1 walks through).
TEST(BadRecordEdits, EveryModeRefusesARecordTheReaderRefusesAndChangesNothing) {
    const Bytes good = FourFullFrames();
    struct Damage {
        const char* name;
        uint32_t at;  // within the record
        uint32_t value;
    } damages[] = {
        {"record of size 0", 0, 0},
        {"record smaller than its chunks", 0, kRecordSize - 2},
        {"record smaller than its header", 0, 8},
        {"chunk reaching past its record", kFrameHeaderSize + kFullPaletteChunkSize,
         kW * kH + kChunkHeaderSize + 2},
        {"record past the end of the file", 0, kRecordSize + 4096},
        {"record whose end wraps past 2^32", 0, 0xFFFFFFF0u},
    };
    for (const uint32_t record : {0u, 1u}) {
        for (const Damage& d : damages) {
            Bytes bad = good;
            PutU32(bad, kFlicHeaderSize + record * kRecordSize + d.at, d.value);
            for (const Edit& e : kEdits) {
                const bool insertsInFront = e.saveFlags == SAVE_FLAGS_INSERT && e.page == 1;
                if (record == 1 && insertsInFront) continue;
                SCOPED_TRACE(std::string(d.name) + " in record " + std::to_string(record) + ", " +
                             e.name);
                TempDir dir;
                const std::string path = dir.path("bad.flc");
                WriteFileBytes(path, bad);
                EXPECT_EQ(RunEdit(e, path), RESULT_BAD_FORMAT);
                EXPECT_EQ(ReadFileBytes(path), bad);
            }
        }
    }
}

// Inserting in front of page 1 reads only the first record; a damaged record behind it moves
// back unchanged, and the new page is page 1.
TEST(BadRecordEdits, InsertingInFrontOfADamagedSecondRecordMovesItUnchanged) {
    Bytes bad = FourFullFrames();
    const uint32_t second = kFlicHeaderSize + kRecordSize;
    PutU32(bad, second, 0);
    TempDir dir;
    const std::string path = dir.path("bad.flc");
    WriteFileBytes(path, bad);
    const Picture inserted = SeededPicture(kW, kH, 7);
    SaveHost host(inserted);
    ASSERT_EQ(host.Save(path, 1, SAVE_FLAGS_INSERT), RESULT_SUCCESS);
    int32_t result = 0;
    EXPECT_EQ(LoadedPicture(path, 1, &result), inserted);
    EXPECT_EQ(result, RESULT_SUCCESS);
    const Bytes after = ReadFileBytes(path);
    const Bytes damaged(bad.begin() + second, bad.end());
    ASSERT_GE(after.size(), damaged.size());
    EXPECT_EQ(Bytes(after.end() - damaged.size(), after.end()), damaged);
}

TEST(BadRecordEdits, DeletionLeavesAFileThatIsNotAFlicFileAsItWas) {
    TempDir dir;
    const std::string path = dir.path("other.bin");
    Bytes other(600);
    for (size_t k = 0; k < other.size(); ++k) other[k] = static_cast<uint8_t>(k * 7 + 3);
    Bytes deep = FourFullFrames();
    deep[12] = 16;  // an FLC header of 16 bits per pixel
    for (const Bytes& file : {other, deep}) {
        WriteFileBytes(path, file);
        for (const int32_t page : {1, 2}) {
            EXPECT_EQ(DeletePage(path, page), RESULT_BAD_FORMAT);
            EXPECT_EQ(ReadFileBytes(path), file);
        }
    }
}

// A first frame that paints only part of the picture, as some writers make it: the closing frame
// an append writes leads back to page 1 as a fresh load shows it, though the state it is made on
// held the last page.
TEST(FirstFrameDelta, AppendsClosingFrameLeadsBackToPageOne) {
    HeaderFields fields;
    fields.width = kW;
    fields.height = kH;
    fields.frames = 2;
    const Bytes firstDelta = Chunk(
        CHUNK_DELTA_FLC, ByteBuilder().u16(1).u16(0xFFFF).u16(1).u8(2).u8(1).u8(9).u8(9).data());
    const Picture second = SeededPicture(kW, kH, 70);
    const Bytes file = FlicFile(fields, {Frame({FullPaletteChunk(second.palette), firstDelta}),
                                         Frame({CopyChunk(second.pixels)})});
    TempDir dir;
    const std::string path = dir.path("delta-first.flc");
    WriteFileBytes(path, file);
    SaveHost host(SeededPicture(kW, kH, 71));
    ASSERT_EQ(host.Save(path, 1, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
    std::vector<Picture> pages;
    for (int32_t page = 1; page <= 3; ++page) {
        int32_t result = 0;
        pages.push_back(LoadedPicture(path, page, &result));
        ASSERT_EQ(result, RESULT_SUCCESS);
    }
    Bytes expectedFirst(kW * kH, 0);
    expectedFirst[kW + 2] = 9;
    expectedFirst[kW + 3] = 9;
    EXPECT_EQ(pages[0].pixels, expectedFirst);
    ExpectClosingLoopsToFirstPage(path, pages);
}

// An oframe1 inside the file header names no frame: no edit writes or cuts there.
TEST(BadRecordEdits, AFirstFrameInsideTheHeaderIsRefused) {
    Bytes inside = FourFullFrames();
    PutU32(inside, 80, 40);
    HeaderFields empty;
    empty.width = kW;
    empty.height = kH;
    empty.frames = 0;
    empty.oframe1 = 40;
    const Bytes emptyInside = FlicFile(empty, {});
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(e.name);
        TempDir dir;
        const std::string path = dir.path("inside.flc");
        WriteFileBytes(path, inside);
        EXPECT_EQ(RunEdit(e, path), RESULT_BAD_FORMAT);
        EXPECT_EQ(ReadFileBytes(path), inside);
        if (e.deletion) continue;
        // The page of an animation of no pages would go where oframe1 says.
        WriteFileBytes(path, emptyInside);
        EXPECT_EQ(RunEdit(e, path), RESULT_BAD_FORMAT);
        EXPECT_EQ(ReadFileBytes(path), emptyInside);
    }
    // The only page of a one-page file.
    Bytes onePage = FlicFile(
        [] {
            HeaderFields h;
            h.width = kW;
            h.height = kH;
            h.oframe1 = 40;
            return h;
        }(),
        {Frame({FullPaletteChunk(Bytes(kPaletteBytes, 1)), CopyChunk(Bytes(kW * kH, 2))})});
    TempDir dir;
    const std::string path = dir.path("one.flc");
    WriteFileBytes(path, onePage);
    EXPECT_EQ(DeletePage(path, 1), RESULT_BAD_FORMAT);
    EXPECT_EQ(ReadFileBytes(path), onePage);
}

TEST(BadRecordEdits, NullRequestsNameNoFile) {
    EXPECT_EQ(fltSave(nullptr), RESULT_OPEN_FAILED);
    EXPECT_EQ(fltDeletePage(nullptr), RESULT_OPEN_FAILED);
}

}  // namespace
}  // namespace flictest
