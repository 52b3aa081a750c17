// Frame headers, palette packets and chunks, and the full frame made from a canvas.
#include <gtest/gtest.h>

#include "encode/frame_write.h"
#include "tests/support/encode_host.h"

namespace {

using namespace flictest;

Bytes Rgb(uint8_t seed) {
    Bytes rgb(kPaletteBytes);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 3 + seed);
    return rgb;
}

TEST(WriteFrameHeader, WritesSizeTypeChunksAndEightZeros) {
    TempDir dir;
    const Output out = WriteThrough(
        dir.path("f"), [](int32_t file) { return WriteFrameHeader(808, FRAME_TYPE, 2, file); });
    EXPECT_EQ(out.result, RESULT_SUCCESS);
    EXPECT_EQ(out.bytes,
              (Bytes{0x28, 0x03, 0x00, 0x00, 0xFA, 0xF1, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WritePalettePacket, WritesSkipCountAndTheColoursCounted) {
    TempDir dir;
    const Bytes rgb = Rgb(1);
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
        const uint8_t* entry = block + 8 + 4 * i;
        ASSERT_EQ(rgb[3 * i], entry[2]) << i;
        ASSERT_EQ(rgb[3 * i + 1], entry[1]) << i;
        ASSERT_EQ(rgb[3 * i + 2], entry[0]) << i;
    }
}

TEST(WriteCanvasFrame, IsAFullFrameOfPaletteAndRowsInOrder) {
    TempDir dir;
    const Picture rows = {{1, 2, 3}, {4, 5, 6}};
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
            EXPECT_EQ(result, ExpectedOnFailure(service)) << "service " << service << " call " << n;
        });
}

TEST(FrameParts, ShortWritesAreWriteFailures) {
    TempDir dir;
    const Bytes rgb = Rgb(0);
    FailureSweep(
        [&] {
            return WriteThrough(dir.path("s"),
                                [&](int32_t file) {
                                    Result r = WriteFrameHeader(794, FRAME_TYPE, 1, file);
                                    if (r != RESULT_SUCCESS) return r;
                                    return WriteFullPaletteChunk(rgb.data(), file);
                                })
                .result;
        },
        [](KernelService service, int32_t n, int32_t result) {
            EXPECT_EQ(result, ExpectedOnFailure(service)) << "service " << service << " call " << n;
        });
}

}  // namespace
