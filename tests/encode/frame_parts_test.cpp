// Frame headers, palette packets and chunks, and the full frame made from a canvas.
#include <gtest/gtest.h>

#include "encode/frame_write.h"
#include "tests/support/encode_host.h"

namespace {

using namespace flictest;

// Checks the exact bytes that the frame-level writers put into a file, against literal bytes or
// chunks built by the test support code. Most tests run one writer on a fresh path through
// WriteThrough, which gives back both the writer's result and the file's bytes. WriteInside
// instead starts a writer in the middle of an already filled file, to show that what lies behind
// stays in place. The failure sweeps repeat a write with kernel calls failing and compare each
// result with the code expected for that service.
Bytes Rgb(uint8_t seed) {
    Bytes rgb(kPaletteBytes);
    // The cast wraps at 256, so with seed 1 the bytes run 1, 4, 7 and so on. Neighbours always
    // differ, which makes shifted or swapped bytes show.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 3 + seed);
    return rgb;
}

TEST(WriteFrameHeader, WritesSizeTypeChunksAndEightZeros) {
    TempDir dir;
    const Output out = WriteThrough(
        dir.path("f"), [](int32_t file) { return WriteFrameHeader(808, FRAME_TYPE, 2, file); });
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    // Numbers are little-endian: 808 is 0x0328, stored as 28 03 00 00. The size is stored as
    // given, without the header's own 16 bytes being added.
    EXPECT_EQ(out.bytes,
              (Bytes{0x28, 0x03, 0x00, 0x00, 0xFA, 0xF1, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WritePalettePacket, WritesSkipCountAndTheColoursCounted) {
    TempDir dir;
    const Bytes rgb = Rgb(1);
    // A count byte of 0 stands for all 256 colours, because 256 does not fit in a byte; the other
    // counts take three bytes each, so 16 gives 48.
    const struct {
        uint8_t skip;
        uint8_t count;
        size_t colourBytes;
    } cases[] = {{0, 0, kPaletteBytes}, {0, 16, 48}, {3, 1, 3}, {0, 255, 765}};
    for (const auto& c : cases) {
        const Output out = WriteThrough(dir.path("p"), [&](int32_t file) {
            return WritePalettePacket(rgb.data(), c.skip, c.count, file);
        });
        EXPECT_EQ(out.result, RESULT_SUCCESS);
        ASSERT_EQ(out.bytes.size(), 2 + c.colourBytes) << int(c.count);
        EXPECT_EQ(out.bytes[0], c.skip);
        EXPECT_EQ(out.bytes[1], c.count);
        // The colours come from the start of rgb whatever the skip is. With skip 3 and count 1 the
        // packet ends in 1, 4, 7, the first colour, not the fourth.
        EXPECT_EQ(Slice(out.bytes, 2, c.colourBytes), Slice(rgb, 0, c.colourBytes));
    }
}

TEST(WriteFullPaletteChunk, IsTheChunkTheDecoderReadsAllColoursFrom) {
    TempDir dir;
    const Bytes rgb = Rgb(5);
    const Output out = WriteThrough(
        dir.path("c"), [&](int32_t file) { return WriteFullPaletteChunk(rgb.data(), file); });
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    EXPECT_EQ(out.bytes, FullPaletteChunk(rgb));
    EXPECT_EQ(out.bytes.size(), kFullPaletteChunkSize);
}

TEST(PreparedPaletteToRgb, ReordersBlueGreenRedEntriesFromByteEight) {
    uint8_t block[8 + 4 * 256];
    for (size_t i = 0; i < sizeof(block); ++i) block[i] = static_cast<uint8_t>(i);
    uint8_t rgb[kPaletteBytes];
    PreparedPaletteToRgb(block, rgb);
    for (size_t i = 0; i < 256; ++i) {
        // Entry 0 holds 8, 9, 10, 11 and must come out as 10, 9, 8; the fourth byte of an entry is
        // dropped.
        const uint8_t* entry = block + 8 + 4 * i;
        ASSERT_EQ(rgb[3 * i], entry[2]) << i;
        ASSERT_EQ(rgb[3 * i + 1], entry[1]) << i;
        ASSERT_EQ(rgb[3 * i + 2], entry[0]) << i;
    }
}

TEST(WriteCanvasFrame, IsAFullFrameOfPaletteAndRowsInOrder) {
    TempDir dir;
    const PageRows rows = {{1, 2, 3}, {4, 5, 6}};
    ScratchState state;
    FillCanvas(state, rows);
    const Bytes rgb = Rgb(9);
    std::copy(rgb.begin(), rgb.end(), state.get()->palette);

    const Output out = WriteThrough(
        dir.path("w"), [&](int32_t file) { return WriteCanvasFrame(state.get(), 3, 2, file); });
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    EXPECT_EQ(out.bytes, Frame({FullPaletteChunk(rgb), CopyChunk({1, 2, 3, 4, 5, 6})}));
    EXPECT_EQ(out.bytes.size(), 3u * 2u + kFullFrameOverhead);
}

TEST(WriteCanvasFrame, OfNoRowsIsEightHundredBytes) {
    TempDir dir;
    ScratchState state;
    FillCanvas(state, {});
    const Output out = WriteThrough(
        dir.path("w"), [&](int32_t file) { return WriteCanvasFrame(state.get(), 64, 0, file); });
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    ASSERT_EQ(out.bytes.size(), kFullFrameOverhead);
    EXPECT_EQ(Slice(out.bytes, 0, 8), (Bytes{0x20, 0x03, 0x00, 0x00, 0xFA, 0xF1, 0x02, 0x00}));
    // The palette chunk ends at 794, which is 16 + 778. Without rows the copy chunk is still
    // written as a bare six-byte header, so the frame's count of two chunks stays true.
    EXPECT_EQ(Slice(out.bytes, 794, 6), (Bytes{0x06, 0x00, 0x00, 0x00, 0x10, 0x00}));
}

TEST(WriteCanvasFrame, PassesFailuresUpAndReleasesItsRow) {
    TempDir dir;
    ScratchState state;
    FillCanvas(state, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    FailureSweep(
        [&] {
            return WriteThrough(
                       dir.path("w"),
                       [&](int32_t file) { return WriteCanvasFrame(state.get(), 4, 3, file); })
                .result;
        },
        [](KernelService service, int32_t n, int32_t result) {
            EXPECT_EQ(result, CodeForFailure(service, kWriterFailures))
                << "service " << service << " call " << n;
        });
}

// What a writer left in a file that already held bytes behind the place it wrote at.
struct Inside {
    Result result = 0;
    uint32_t positionAfter = 0;
    Bytes file;
};

// Not zero, so a writer that took the start of the file for its own start would be noticed.
constexpr uint32_t kWrittenAt = 16;
constexpr size_t kFileBytes = 2048;
constexpr uint8_t kOldByte = 0xAB;

template <typename Op>
Inside WriteInside(const std::string& path, Op op) {
    Inside in;
    WriteFileBytes(path, Bytes(kFileBytes, kOldByte));
    {
        // Opens the existing file rather than creating one, since the old bytes must survive. The
        // inner block ends this handle's life before the file is read back.
        OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
        if (!file.ok() || KernelSeek(file.get(), kWrittenAt, KERNEL_SEEK_SET) != kWrittenAt) {
            // Marks a failed set-up, so the caller's assertion stops before it looks at the empty
            // file and zero position.
            in.result = kFixtureFailed;
            return in;
        }
        in.result = op(file.get());
        in.positionAfter = static_cast<uint32_t>(KernelSeek(file.get(), 0, KERNEL_SEEK_CURRENT));
    }
    in.file = ReadFileBytes(path);
    return in;
}

TEST(FrameWriters, WriteInsideAFileWithoutCuttingItAndStopBehindWhatTheyWrote) {
    // The kernel ends a file wherever a write of no bytes happens, so a writer must never ask
    // for one: a row without bytes, or a line whose only change is an odd row's last byte,
    // would cut off everything behind it when the frame is written into room in the middle.
    enum Writer { kDelta, kCopy, kByteRun, kCanvas };
    const struct {
        const char* name;
        Writer writer;
        PageRows page;
        PageRows canvas;
        // Bytes the writer should add. "One word" is 16: chunk header 6, line count 2, skipped row
        // 2, packet count 2, packet head 2 and the word 2. "Last byte only" is 12, with a
        // last-byte word and a packet count of zero after the first 8. A byte-run row without
        // columns still costs its packet count byte, hence 2.
        size_t written;
    } cases[] = {
        {"delta, last byte only", kDelta, {{1, 2, 9}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}, 12},
        {"delta, one word", kDelta, {{1, 2, 3}, {4, 7, 6}}, {{1, 2, 3}, {4, 5, 6}}, 16},
        {"delta, one-pixel rows", kDelta, {{1}, {7}}, {{1}, {2}}, 14},
        {"copy rows", kCopy, {{1, 2, 3}, {4, 5, 6}}, {}, 6},
        {"copy rows without columns", kCopy, PageRows(2, Bytes{}), {}, 0},
        {"byte-run rows without columns", kByteRun, PageRows(2, Bytes{}), {}, 2},
        {"canvas frame", kCanvas, {}, {{1, 2, 3}, {4, 5, 6}}, 806},
        {"canvas frame without columns", kCanvas, {}, PageRows(2, Bytes{}), 800},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostPage page(c.page);
        ScratchState state;
        FillCanvas(state, c.canvas);
        const Inside in = WriteInside(dir.path("inside"), [&](int32_t file) {
            uint32_t size = 0;
            switch (c.writer) {
                case kDelta:
                    return WriteDeltaChunk(page.request(), page.palette(), page.prepared(), &size,
                                           &state.get()->canvas, 0, file);
                case kCopy:
                    return WriteCopyRows(page.request(), page.palette(), page.prepared(), file);
                case kByteRun:
                    return WriteByteRunRows(page.request(), page.palette(), page.prepared(), &size,
                                            file);
                case kCanvas:
                    return WriteCanvasFrame(
                        state.get(), static_cast<uint16_t>(state.get()->canvas.width),
                        static_cast<uint16_t>(state.get()->canvas.height), file);
            }
            return kFixtureFailed;
        });
        ASSERT_EQ(in.result, RESULT_SUCCESS);
        EXPECT_EQ(in.positionAfter, kWrittenAt + c.written);
        EXPECT_EQ(in.file.size(), kFileBytes) << "the file was cut";
        // The canvas frame, for example, must leave 2048 - 16 - 806 = 1226 old bytes untouched.
        EXPECT_EQ(Slice(in.file, kWrittenAt + c.written, kFileBytes),
                  Bytes(kFileBytes - kWrittenAt - c.written, kOldByte));
    }
}

TEST(FrameParts, ShortWritesAreWriteFailures) {
    TempDir dir;
    const Bytes rgb = Rgb(0);
    FailureSweep(
        [&] {
            return WriteThrough(dir.path("s"),
                                [&](int32_t file) {
                                    // 794 is the 16-byte frame header plus the 778-byte palette
                                    // chunk written next.
                                    Result r = WriteFrameHeader(794, FRAME_TYPE, 1, file);
                                    // Without this return a successful palette write could hide
                                    // the header's failure from the sweep.
                                    if (r != RESULT_SUCCESS) return r;
                                    return WriteFullPaletteChunk(rgb.data(), file);
                                })
                .result;
        },
        [](KernelService service, int32_t n, int32_t result) {
            EXPECT_EQ(result, CodeForFailure(service, kWriterFailures))
                << "service " << service << " call " << n;
        });
}

}  // namespace
