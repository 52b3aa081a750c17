// Replaying frame records onto a decoding state: record and chunk walking, the chunk table and
// the palette chunks.
#include "decode/frames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "container/frame_walk.h"
#include "decode/palette_chunks.h"
#include "tests/decode/decoder_fixture.h"

namespace flictest {
namespace {

// Builds small FLIC files in memory, replays their records with DecodeFrames and compares the
// result code, the picture, the palette and framesApplied. FileFixture ties a file to a decoding
// state that lives on between Decode calls, so a test can go on from an earlier frame or start at
// a later one. Frames mostly hold a full copy of a picture with its own base value, so the picture
// left on the canvas tells which record was replayed last. The palette tests fill the table with a
// marker first, which shows the entries that a chunk leaves alone.
constexpr uint16_t kWidth = 3;
constexpr uint16_t kHeight = 2;

// A FLIC file in a temporary file with a canvas of its picture size to decode onto.
struct FileFixture {
    // fx is declared before header and so is initialised first. The picture size therefore comes
    // from the file's bytes, as the member header is not set yet at that point.
    explicit FileFixture(const Bytes& file, const Bytes& picture = {})
        : fx(Header(file).width, Header(file).height, file, picture), header(Header(file)) {}
    // Copies the header from the front of the file without looking at the length, so the file must
    // hold at least sizeof(FlicHeader) bytes.
    static FlicHeader Header(const Bytes& file) {
        FlicHeader h{};
        std::memcpy(&h, file.data(), sizeof(h));
        return h;
    }
    // start is the index of the first record to replay, counted from 0, and count the number of
    // records from there on. Both calls of a pair work on the same state, so what the first one
    // drew is still there for the second.
    Result Decode(uint16_t count, uint16_t start = 0) {
        return DecodeFrames(header, fx.file(), fx.state(), count, start);
    }
    DecoderFixture fx;
    FlicHeader header;
};

HeaderFields SmallHeader(uint16_t frames) {
    HeaderFields header;
    header.frames = frames;
    header.width = kWidth;
    header.height = kHeight;
    return header;
}

// The picture counts up from base, so CopyOf(1) holds 1 to 6 and a different base changes each of
// the six pixels.
Bytes CopyOf(uint8_t base) {
    return CopyChunk(CountingPicture(kWidth, kHeight, base));
}

// Writes the packet count as a word, then for each packet its skip byte, its colour count and its
// colours. The colour count is derived from the bytes, three to a colour: a list of 6 bytes gives
// 2.
Bytes Palette(std::initializer_list<std::pair<uint8_t, Bytes>> packets, uint16_t type) {
    ByteBuilder b;
    b.u16(static_cast<uint32_t>(packets.size()));
    for (const auto& [skip, colours] : packets) {
        b.u8(skip).u8(static_cast<uint32_t>(colours.size() / 3)).bytes(colours);
    }
    return Chunk(type, b.data());
}

// With start 2 and count 0, framesApplied becomes 2 + 0 although frames 0 and 1 are not replayed,
// and the canvas keeps its zeros.
TEST(DecodeFrames, CountZeroAppliesNothingAndSetsTheStart) {
    FileFixture f(
        FlicFile(SmallHeader(3), {Frame({CopyOf(1)}), Frame({CopyOf(2)}), Frame({CopyOf(3)})}));
    ASSERT_TRUE(f.fx.ready());
    EXPECT_EQ(f.Decode(0, 2), RESULT_SUCCESS);
    EXPECT_EQ(f.fx.state()->framesApplied, 2);
    EXPECT_EQ(f.fx.Picture(), Bytes(kWidth * kHeight, 0));
}

TEST(DecodeFrames, StartsAtTheStartFrameAndCountsEveryRecord) {
    const Bytes file = FlicFile(SmallHeader(4), {
                                                    Frame({CopyOf(1)}),
                                                    Frame({CopyOf(2)}),
                                                    Frame({}),
                                                    Frame({CopyOf(4)}),
                                                });
    // The frame at index 2 has no chunks but still counts. Start 0 with count 3 therefore ends on
    // the picture of base 2 with framesApplied 3, and start 1 with count 3 goes on to base 4.
    struct RunCase {
        uint16_t start, count;
        uint8_t base;  // of the picture shown afterwards
    };
    for (const RunCase& c : {RunCase{0, 1, 1}, RunCase{1, 1, 2}, RunCase{0, 3, 2}, RunCase{1, 3, 4},
                             RunCase{3, 1, 4}}) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        // Each case gets a new canvas, so a picture left by the case before cannot make this one
        // pass.
        FileFixture f(file);
        ASSERT_TRUE(f.fx.ready());
        EXPECT_EQ(f.Decode(c.count, c.start), RESULT_SUCCESS);
        EXPECT_EQ(f.fx.state()->framesApplied, c.start + c.count);
        EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, c.base));
    }
}

TEST(DecodeFrames, PassesOverStampsOtherRecordsAndUnreadPayload) {
    struct WalkCase {
        const char* name;
        std::vector<Bytes> records;
        // Counts records of whatever type: a record of type 0x1234 and a frame behind it need
        // count 2 before the picture of base 9 appears.
        uint16_t count;
    };
    // A BYTE_RUN chunk whose size covers 5 bytes that the decoder does not read.
    ByteBuilder longRun;
    // Each of the two rows is one packet (1) with a run of three (3) of the value 0x44. That makes
    // 6 bytes, and the walk must find the next chunk by the chunk's size, 5 bytes further on.
    longRun.u8(1).u8(3).u8(0x44).u8(1).u8(3).u8(0x44).fill(5, 0xEE);
    Bytes picture44 = Bytes(kWidth * kHeight, 0x44);
    const WalkCase cases[] = {
        {"PSTAMP chunk", {Frame({Chunk(CHUNK_PSTAMP, Bytes(20, 0xEE)), CopyOf(9)})}, 1},
        {"record of another type", {Frame({}, 0x1234), Frame({CopyOf(9)})}, 2},
        {"record of another type with chunk-like contents",
         {Frame({Chunk(0x55, Bytes(3, 0))}, 0xF1FB), Frame({CopyOf(9)})},
         2},
        {"payload the decoder leaves unread",
         {Frame({Chunk(CHUNK_BYTE_RUN, longRun.data()), CopyOf(9)})},
         1},
        {"frame without chunks", {Frame({CopyOf(1)}), Frame({}), Frame({CopyOf(9)})}, 3},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f(FlicFile(SmallHeader(c.count), c.records));
        ASSERT_TRUE(f.fx.ready());
        EXPECT_EQ(f.Decode(c.count), RESULT_SUCCESS);
        EXPECT_EQ(f.fx.state()->framesApplied, c.count);
        EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 9));
    }
    // In the table above a full copy follows this chunk and covers what it drew. Here it stands
    // alone, so the picture shows that both of its rows were decoded.
    FileFixture run(FlicFile(SmallHeader(1), {Frame({Chunk(CHUNK_BYTE_RUN, longRun.data())})}));
    ASSERT_TRUE(run.fx.ready());
    EXPECT_EQ(run.Decode(1), RESULT_SUCCESS);
    EXPECT_EQ(run.fx.Picture(), picture44);
}

// A prefix record is passed over from where it starts, wherever that is.
TEST(DecodeFrames, PrefixRecordAwayFromOffset128) {
    // The prefix takes up one of the two records that Decode is asked for: with count 2, the frame
    // behind it is the second and last one.
    const Bytes prefix = Frame({Chunk(0x99, Bytes(10, 0xEE))}, PREFIX_TYPE);
    HeaderFields header = SmallHeader(2);
    header.oframe1 = kFlicHeaderSize + 40;
    // Read as a record header, these bytes would give a size of 0xEEEEEEEE. The walk succeeds only
    // if it starts at oframe1 and not directly behind the file header.
    ByteBuilder gap;
    gap.fill(40, 0xEE);
    FileFixture f(FlicFile(header, {gap.data(), prefix, Frame({CopyOf(9)})}));
    ASSERT_TRUE(f.fx.ready());
    EXPECT_EQ(f.Decode(2), RESULT_SUCCESS);
    EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 9));
}

// A record ends where its size says, also when its chunks end earlier: decoding frames at once
// meets the same records as decoding them one at a time.
TEST(DecodeFrames, RecordsEndByTheirSize) {
    // The record has a 16-byte header and a chunk of 6 + 6 bytes, 28 in all. The byte added below
    // makes it 29, one more than its chunks fill.
    Bytes padded = Frame(
        {Chunk(CHUNK_BYTE_RUN, ByteBuilder().u8(1).u8(3).u8(0x44).u8(1).u8(3).u8(0x45).data())});
    padded.push_back(0xEE);
    // The size is stored with its low byte first. Patching that one byte is enough while the
    // record stays below 256 bytes.
    padded[0] = static_cast<uint8_t>(padded.size());
    const Bytes file = FlicFile(SmallHeader(3), {padded, Frame({CopyOf(7)}), Frame({CopyOf(9)})});
    for (uint16_t count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        FileFixture atOnce(file);
        FileFixture oneByOne(file);
        ASSERT_TRUE(atOnce.fx.ready() && oneByOne.fx.ready());
        EXPECT_EQ(atOnce.Decode(count), RESULT_SUCCESS);
        // Each call walks from the first record to frame f before it replays one record. If that
        // walk and the replay disagreed about the end of the padded record, one of them would read
        // the next header a byte early.
        for (uint16_t f = 0; f < count; ++f) EXPECT_EQ(oneByOne.Decode(1, f), RESULT_SUCCESS);
        EXPECT_EQ(atOnce.fx.Picture(), oneByOne.fx.Picture());
    }
    // Comparing the two ways with each other would miss a mistake that both make, so the last
    // picture is also held against a known one.
    FileFixture third(file);
    ASSERT_TRUE(third.fx.ready());
    EXPECT_EQ(third.Decode(3), RESULT_SUCCESS);
    EXPECT_EQ(third.fx.Picture(), CountingPicture(kWidth, kHeight, 9));
}

// Records are walked by their sizes, and a size that disagrees with the chunks or the file is
// refused wherever the walk meets it, before the record is replayed.
TEST(DecodeFrames, RecordsWhoseSizesDisagreeAreRefused) {
    struct RecordCase {
        const char* name;
        Bytes record;
        Result result;
    };
    // The spoiled records below change the low byte of the size and leave the contents as they
    // are. A frame with one copy chunk has 28 bytes, so it claims 0 here, 27 in belowChunks and 30
    // in padded, where two bytes are really added.
    Bytes sizeZero = Frame({CopyOf(1)});
    sizeZero[0] = 0;
    Bytes belowChunks = Frame({CopyOf(1)});
    belowChunks[0] = static_cast<uint8_t>(belowChunks[0] - 1);
    Bytes belowHeader = Frame({});
    // One less than the 16 bytes of a record header, so even a frame without chunks does not fit
    // its own size.
    belowHeader[0] = 15;
    Bytes otherBelowHeader = Frame({}, 0x1234);
    otherBelowHeader[0] = 3;
    Bytes padded = Frame({CopyOf(1)});
    padded.insert(padded.end(), {0, 0});
    padded[0] = static_cast<uint8_t>(padded[0] + 2);
    const RecordCase cases[] = {
        {"size 0", sizeZero, RESULT_BAD_FORMAT},
        {"size below its chunks", belowChunks, RESULT_BAD_FORMAT},
        {"size below its header", belowHeader, RESULT_BAD_FORMAT},
        {"other record below its header", otherBelowHeader, RESULT_BAD_FORMAT},
        {"padding after the last chunk", padded, RESULT_SUCCESS},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record under test comes first, with a good frame behind it, so that the allowance
        // for padding missing at the end of the file cannot apply to it.
        FileFixture f(FlicFile(SmallHeader(2), {c.record, Frame({CopyOf(9)})}));
        ASSERT_TRUE(f.fx.ready());
        EXPECT_EQ(f.Decode(2), c.result);
        if (c.result == RESULT_SUCCESS) {
            EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 9));
        }
        // The frame walk meets the same record the same way.
        uint32_t offset = 0;
        // Finding index 2 means stepping over both records, so this walk has to judge the first
        // one by its size as well, without replaying anything.
        EXPECT_EQ(FindFrameOffset(2, &offset, f.header, f.fx.file()), c.result);
    }
}

// The last record may run past the end of the file by the padding its writer left out, not by
// anything its chunks hold.
TEST(DecodeFrames, OnlyPaddingMayBeMissingAtTheEndOfTheFile) {
    // The record claims 29 bytes where the file holds 28. The chunks are complete, so the missing
    // byte can only be padding and the frame is drawn.
    Bytes padded = Frame({CopyOf(1)});
    padded[0] = static_cast<uint8_t>(padded[0] + 1);
    FileFixture missingPadding(FlicFile(SmallHeader(1), {padded}));
    ASSERT_TRUE(missingPadding.fx.ready());
    EXPECT_EQ(missingPadding.Decode(1), RESULT_SUCCESS);
    EXPECT_EQ(missingPadding.fx.Picture(), CountingPicture(kWidth, kHeight, 1));

    // Here the size is right and the file loses its last byte, which belongs to the picture in the
    // copy chunk.
    Bytes cut = FlicFile(SmallHeader(1), {Frame({CopyOf(1)})});
    cut.pop_back();
    FileFixture cutChunk(cut);
    ASSERT_TRUE(cutChunk.fx.ready());
    EXPECT_EQ(cutChunk.Decode(1), RESULT_BAD_FORMAT);

    Bytes far = Frame({CopyOf(1)});
    // Byte 2 of the size counts in steps of 65536, so the record claims 28 + 65536 = 65564 bytes.
    // Its chunks are complete, yet that much missing is not accepted as padding.
    far[2] = 1;  // 64 KiB more than the file holds
    FileFixture farPast(FlicFile(SmallHeader(1), {far}));
    ASSERT_TRUE(farPast.fx.ready());
    EXPECT_EQ(farPast.Decode(1), RESULT_BAD_FORMAT);
}

TEST(DecodeFrames, RefusesBadChunks) {
    struct BadCase {
        const char* name;
        Bytes chunk;
        Result result;
    };
    // A chunk header takes 6 bytes, so sizes 5 and 0 cannot even cover it. A walk that accepted 0
    // would stay on the same chunk.
    Bytes tooSmall = Chunk(CHUNK_BLACK, {});
    tooSmall[0] = 5;
    Bytes zeroSize = Chunk(CHUNK_BLACK, {});
    zeroSize[0] = 0;
    const BadCase cases[] = {
        {"type 14", Chunk(14, Bytes(4, 0)), RESULT_BAD_FORMAT},
        {"size below its own header", tooSmall, RESULT_BAD_FORMAT},
        {"size 0", zeroSize, RESULT_BAD_FORMAT},
        {"cut chunk header", Bytes{10, 0, 0}, RESULT_BAD_FORMAT},
        {"chunk past its record", Chunk(CHUNK_BLACK, {}), RESULT_BAD_FORMAT},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first frame draws; the failing one must leave framesApplied alone.
        Bytes second = Frame({c.chunk});
        // The name goes through std::string because comparing two char pointers would compare
        // addresses. The record's size falls from 22 to 21, so its 6-byte chunk ends one byte
        // outside the record while the file still holds the whole chunk.
        if (std::string(c.name) == "chunk past its record") {
            second[0] = static_cast<uint8_t>(second[0] - 1);
            second.push_back(0);
        }
        FileFixture f(FlicFile(SmallHeader(2), {Frame({CopyOf(1)}), second}));
        ASSERT_TRUE(f.fx.ready());
        // 7 is neither the start nor the number of frames asked for, so finding it again proves
        // that the failed call did not store anything. The canvas is not rolled back: frame 0 has
        // been drawn by then and stays.
        f.fx.state()->framesApplied = 7;
        EXPECT_EQ(f.Decode(2), c.result);
        EXPECT_EQ(f.fx.state()->framesApplied, 7);
        EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 1));
    }
}

TEST(DecodeFrames, FailsOnMissingRecords) {
    // The header promises three frames and the file holds one. Asking for two replays the first
    // and then finds no header to read, which gives a read failure instead of a bad format.
    FileFixture f(FlicFile(SmallHeader(3), {Frame({CopyOf(1)})}));
    ASSERT_TRUE(f.fx.ready());
    EXPECT_EQ(f.Decode(2), RESULT_READ_FAILED);
    EXPECT_EQ(f.fx.state()->framesApplied, 0);
    // Starting beyond the records: the walk to the start cannot be made.
    EXPECT_EQ(f.Decode(1, 3), RESULT_READ_FAILED);
}

TEST(DecodeFrames, BlackChunkOfSizeSixIsAChunkWithoutPayload) {
    // The canvas starts out filled with 5. The copy chunk covers all six pixels, so base 9 on the
    // canvas shows that the walk went on exactly 6 bytes after the start of the black chunk.
    FileFixture f(FlicFile(SmallHeader(1), {Frame({Chunk(CHUNK_BLACK, {}), CopyOf(9)})}),
                  Bytes(kWidth * kHeight, 5));
    ASSERT_TRUE(f.fx.ready());
    EXPECT_EQ(f.Decode(1), RESULT_SUCCESS);
    EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 9));
}

Bytes Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {r, g, b};
}

TEST(PaletteChunks, StoreEntriesAndMakeTheHandle) {
    Bytes all(kPaletteBytes);
    // Values wrap at 256, and neighbouring bytes differ by 7, so a colour stored one byte out of
    // place would show.
    for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<uint8_t>(k * 7);
    Bytes color64All(kPaletteBytes);
    for (size_t k = 0; k < all.size(); ++k) color64All[k] = static_cast<uint8_t>(k % 64);
    struct PaletteCase {
        const char* name;
        Bytes chunk;
        Bytes expected;  // over a table of 0x55
    };
    Bytes twoPackets(kPaletteBytes, 0x55);
    // The first packet skips to entry 2 and stores one colour, which leaves the position at entry
    // 3. The second skips 3 more, so its two colours land in entries 6 and 7.
    for (int k = 0; k < 3; ++k) twoPackets[3 * 2 + k] = static_cast<uint8_t>(1 + k);
    for (int k = 0; k < 6; ++k) twoPackets[3 * 6 + k] = static_cast<uint8_t>(10 + k);
    Bytes sixtyFour(kPaletteBytes, 0x55);
    // Entry 1 takes 63 x 4 = 252, 0 x 4 = 0 and 0x41 x 4 = 0x104, of which the low byte 0x04 is
    // kept.
    sixtyFour[3] = 252;
    sixtyFour[4] = 0;
    sixtyFour[5] = 0x04;  // 0x41 x 4 within 8 bits
    Bytes sixtyFourAll(kPaletteBytes);
    for (size_t k = 0; k < all.size(); ++k) sixtyFourAll[k] = static_cast<uint8_t>(4 * (k % 64));
    Bytes pastTheEnd(kPaletteBytes, 0x55);
    // The packet brings four colours from entry 254 on. Two fit, for entries 254 and 255, and the
    // other two are dropped without an error.
    for (int k = 0; k < 6; ++k) pastTheEnd[3 * 254 + k] = 0x66;
    Bytes noPackets(kPaletteBytes, 0x55);
    const PaletteCase cases[] = {
        {"count 0 means all 256 entries", FullPaletteChunk(all), all},
        {"skips carry from packet to packet",
         Palette({{2, Rgb(1, 2, 3)}, {3, Bytes{10, 11, 12, 13, 14, 15}}}, CHUNK_COLOR_256),
         twoPackets},
        {"COLOR_64 multiplies by 4 and keeps other entries",
         Palette({{1, Rgb(63, 0, 0x41)}}, CHUNK_COLOR_64), sixtyFour},
        {"COLOR_64 with all 256 entries",
         [&] {
             // The colour count of 0 stands for 256, so 768 bytes of colours follow.
             ByteBuilder b;
             b.u16(1).u8(0).u8(0).bytes(color64All);
             return Chunk(CHUNK_COLOR_64, b.data());
         }(),
         sixtyFourAll},
        {"colours past entry 255 are dropped", Palette({{254, Bytes(12, 0x66)}}, CHUNK_COLOR_256),
         pastTheEnd},
        {"no packets", Palette({}, CHUNK_COLOR_256), noPackets},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileFixture f(FlicFile(SmallHeader(2), {Frame({}), Frame({c.chunk})}));
        ASSERT_TRUE(f.fx.ready());
        // Must come before the decoding, which starts at frame 1, where the chunk is. Bytes that
        // still read 0x55 afterwards were not written by it.
        std::memset(f.fx.state()->palette, 0x55, kPaletteBytes);
        EXPECT_EQ(f.Decode(1, 1), RESULT_SUCCESS);
        EXPECT_EQ(Bytes(f.fx.state()->palette, f.fx.state()->palette + kPaletteBytes), c.expected);
        EXPECT_NE(f.fx.canvas()->palette, 0u);
        // The handle holds the whole table and not just the entries of the chunk. Even a chunk
        // without packets gives a palette of 0x55 throughout.
        EXPECT_EQ(PaletteRgb(f.fx.canvas()->palette), c.expected);
    }
}

TEST(PaletteChunks, ColoursPastTheTableStillConsumeTheirBytes) {
    // The payload begins with the packet itself, without the packet count word that a chunk has in
    // front. Of the ten colours from entry 250 on, six are stored (18 bytes) and four are dropped
    // (12 bytes), but all 32 bytes have to be consumed for a later packet to be found.
    const Bytes payload = ByteBuilder().u8(250).u8(10).fill(30, 0x66).data();
    Payload bytes(payload.data(), static_cast<uint32_t>(payload.size()));
    // The 16 bytes behind the table act as a guard: a write past entry 255 would change their
    // 0x55.
    uint8_t table[kPaletteBytes + 16];
    std::memset(table, 0x55, sizeof(table));
    EXPECT_EQ(DecodeColor256(bytes, table, 1), RESULT_SUCCESS);
    EXPECT_EQ(bytes.consumed(), payload.size());
    EXPECT_EQ(table[kPaletteBytes - 1], 0x66);
    for (size_t k = kPaletteBytes; k < sizeof(table); ++k) EXPECT_EQ(table[k], 0x55);
}

// Packets that need more colours than their chunk holds.
TEST(PaletteChunks, ShortChunkLeavesTheTableAndHandle) {
    // Three colours need 9 bytes and the packet holds 7. Two whole colours would fit in those, yet
    // none may reach the table when the packet fails.
    const Bytes cut = Chunk(CHUNK_COLOR_256, ByteBuilder().u16(1).u8(0).u8(3).fill(7, 0x66).data());
    FileFixture f(FlicFile(SmallHeader(2), {Frame({}), Frame({cut})}));
    ASSERT_TRUE(f.fx.ready());
    std::memset(f.fx.state()->palette, 0x55, kPaletteBytes);
    // Cleared beforehand, so a handle made in spite of the failure would show as a value other
    // than 0.
    f.fx.canvas()->palette = 0;
    EXPECT_EQ(f.Decode(1, 1), RESULT_READ_FAILED);
    EXPECT_EQ(Bytes(f.fx.state()->palette, f.fx.state()->palette + kPaletteBytes),
              Bytes(kPaletteBytes, 0x55));
    EXPECT_EQ(f.fx.canvas()->palette, 0u);
}

TEST(PaletteChunks, FailedHandleKeepsTheNewTableAndTheOldHandle) {
    FileFixture f(
        FlicFile(SmallHeader(2), {Frame({FullPaletteChunk(Bytes(kPaletteBytes, 0x11))}),
                                  Frame({FullPaletteChunk(Bytes(kPaletteBytes, 0x22))})}));
    ASSERT_TRUE(f.fx.ready());
    ASSERT_EQ(f.Decode(1), RESULT_SUCCESS);
    const uint32_t first = f.fx.canvas()->palette;
    KernelTestResetFailures();
    // Armed after the first frame has made its palette, so the first creation counted from here is
    // the one for the second frame.
    KernelTestFailNthCall(KERNEL_SERVICE_CREATE_PALETTE, 1);
    EXPECT_EQ(f.Decode(1, 1), RESULT_BAD_FORMAT);
    // Clears the injected failure so that it does not reach later kernel calls.
    KernelTestResetFailures();
    EXPECT_EQ(f.fx.canvas()->palette, first);
    // The table is filled before the handle is made. After this failure the two differ: the table
    // holds 0x22 while the canvas still shows the palette of 0x11.
    EXPECT_EQ(f.fx.state()->palette[0], 0x22);
    EXPECT_EQ(f.fx.state()->framesApplied, 1);
}

TEST(PaletteChunks, BuildPaletteOrdersBlueGreenRed) {
    uint8_t table[kPaletteBytes] = {};
    table[3] = 0x10;  // entry 1: red
    table[4] = 0x20;
    table[5] = 0x30;
    uint32_t handle = 0;
    ASSERT_EQ(BuildPalette(table, &handle, 256), RESULT_SUCCESS);
    // An entry takes four bytes here against three in the table. Entry 1 moves from bytes 3 to 5
    // to bytes 4 to 7, with blue first, red third and a zero last.
    uint8_t entries[256 * 4] = {};
    ASSERT_EQ(KernelGetPaletteEntries(handle, entries, 256), 256);
    EXPECT_EQ(entries[4], 0x30);
    EXPECT_EQ(entries[5], 0x20);
    EXPECT_EQ(entries[6], 0x10);
    EXPECT_EQ(entries[7], 0);
}

}  // namespace
}  // namespace flictest

namespace flictest {
namespace {

// A DELTA_FLC chunk that claims more lines than it holds reads nothing of the frames behind it:
// it runs out of its own payload, and the next frame still decodes on its own.
TEST(DecodeFrames, ADeltaThatClaimsMoreLinesThanItHoldsStopsAtItsChunk) {
    // The line count says 65535, but the payload has just one line: an op word for one packet,
    // then skip 0, count 1 and the word (7, 7). The second line finds no op word left in the
    // chunk.
    const Bytes claims =
        Chunk(CHUNK_DELTA_FLC, ByteBuilder().u16(0xFFFF).u16(1).u8(0).u8(1).u8(7).u8(7).data());
    // The next frame's bytes, taken as op words, would be lines of packets.
    const Bytes file =
        FlicFile(SmallHeader(3), {Frame({CopyOf(1)}), Frame({claims}), Frame({CopyOf(40)})});
    FileFixture f(file);
    ASSERT_TRUE(f.fx.ready());
    ASSERT_EQ(f.Decode(1), RESULT_SUCCESS);
    // Sets the call counts back, so the rows written by the first frame are not counted below.
    KernelTestResetFailures();
    EXPECT_EQ(f.Decode(1, 1), RESULT_READ_FAILED);
    // The one line that is there is written before the shortfall is met. A decoder that read on
    // into the next frame would write further rows.
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_PUT_ROW), 1);
    // The walk steps over the failed record by its size, and the copy in the last frame replaces
    // the whole picture, including the row that the delta changed.
    EXPECT_EQ(f.Decode(1, 2), RESULT_SUCCESS);
    EXPECT_EQ(f.fx.Picture(), CountingPicture(kWidth, kHeight, 40));
}

}  // namespace
}  // namespace flictest
