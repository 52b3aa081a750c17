// Encoded rows read back by the project's own decoders give the rows back exactly.
#include <gtest/gtest.h>

#include "encode/delta_chunk.h"
#include "encode/frame_write.h"
#include "tests/support/encode_host.h"
#include "tests/support/file_payload.h"

namespace {

using namespace flictest;

// Decodes the chunk payload that starts `payloadAt` bytes into the file onto `canvas`.
template <typename Decode>
Result DecodeFile(const std::string& path, uint32_t payloadAt, Decode decode) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return RESULT_OPEN_FAILED;
    if (KernelSeek(file.get(), static_cast<int32_t>(payloadAt), KERNEL_SEEK_SET) !=
        static_cast<int32_t>(payloadAt)) {
        return RESULT_SEEK_FAILED;
    }
    return decode(file.get());
}

PageRows RandomPicture(PictureMaker& maker, uint32_t width, uint32_t height) {
    PageRows rows;
    for (uint32_t y = 0; y < height; ++y) rows.push_back(maker.Row(width));
    return rows;
}

// Width of the next picture: every length from 1 to 700 is possible, odd and even alike.
uint32_t NextWidth(PictureMaker& maker, int i) {
    return i < 16 ? static_cast<uint32_t>(i + 1) : 1 + maker.Below(700);
}

TEST(RoundTrip, ByteRunRowsDecodeToThePage) {
    TempDir dir;
    PictureMaker maker(2024);
    for (int i = 0; i < 120; ++i) {
        const uint32_t width = NextWidth(maker, i);
        const uint32_t height = 1 + maker.Below(5);
        const PageRows rows = RandomPicture(maker, width, height);
        HostPage page(rows);
        uint32_t payload = 0;
        const Output out = WriteThrough(dir.path("b"), [&](int32_t file) {
            return WriteByteRunRows(page.request(), page.palette(), page.prepared(), &payload,
                                    file);
        });
        ASSERT_EQ(out.result, RESULT_SUCCESS);
        ASSERT_EQ(payload, out.bytes.size());
        ASSERT_LE(payload, height * (2 * width + 1));

        ScratchState canvas;
        FillCanvas(canvas, PageRows(height, Bytes(width, 0xCC)));
        ASSERT_EQ(DecodeFile(dir.path("b"), 0,
                             [&](int32_t file) {
                                 return DecodeByteRun(width, static_cast<int32_t>(height),
                                                      &canvas.get()->canvas, file);
                             }),
                  RESULT_SUCCESS);
        ASSERT_EQ(CanvasRows(&canvas.get()->canvas), rows) << "width " << width;
    }
}

// A picture before and after with the shapes the delta writer treats specially.
struct Pair {
    PageRows before;
    PageRows after;
};

Pair MakePair(PictureMaker& maker, uint32_t width, uint32_t height, int shape) {
    Pair p{RandomPicture(maker, width, height), {}};
    p.after = p.before;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes& row = p.after[y];
        switch (shape) {
            case 0:  // stretches edited anywhere
                row = maker.Edit(row);
                break;
            case 1:  // only the two ends: a gap of most of the row between them
                row.front() ^= 0x11;
                row.back() ^= 0x22;
                break;
            case 2:  // only the last byte
                row.back() ^= 0x33;
                break;
            default:  // every other row replaced
                if (y % 2 == 0) row = maker.Row(width);
                break;
        }
    }
    return p;
}

TEST(RoundTrip, DeltaChunksTurnTheEarlierPictureIntoTheLaterOne) {
    TempDir dir;
    PictureMaker maker(77);
    for (int i = 0; i < 160; ++i) {
        const uint32_t width = NextWidth(maker, i);
        const uint32_t height = 1 + maker.Below(6);
        const int shape = i % 4;
        const uint32_t rowOrder = i % 8 < 4 ? 0 : ROW_ORDER_BOTTOM_UP;
        const Pair pair = MakePair(maker, width, height, shape);
        for (const DeltaDirection direction :
             {DeltaDirection::kCanvasToPage, DeltaDirection::kPageToCanvas}) {
            const bool canvasFirst = direction == DeltaDirection::kCanvasToPage;
            // The canvas holds its picture top row first, as decoded; a bottom-up host stores
            // the same picture with its last row first.
            const PageRows& canvasRows = canvasFirst ? pair.before : pair.after;
            PageRows pageRows = canvasFirst ? pair.after : pair.before;
            if (rowOrder == ROW_ORDER_BOTTOM_UP) std::reverse(pageRows.begin(), pageRows.end());
            HostPage page(pageRows, rowOrder);
            ScratchState canvas;
            FillCanvas(canvas, canvasRows);
            uint32_t size = 0;
            // The host's rows as kept by the writer: the page top row first, like the canvas.
            Bytes kept(static_cast<size_t>(width) * height);
            const Output out = WriteThrough(dir.path("d"), [&](int32_t file) {
                return WriteDeltaChunkBetween(page.request(), page.palette(), page.prepared(),
                                              &size, &canvas.get()->canvas, 0, direction,
                                              KeptRows{kept.data(), width}, file);
            });
            ASSERT_EQ(out.result, RESULT_SUCCESS);
            ASSERT_EQ(size, out.bytes.size());
            Bytes pageTopFirst;
            for (const Bytes& row : canvasFirst ? pair.after : pair.before) {
                pageTopFirst.insert(pageTopFirst.end(), row.begin(), row.end());
            }
            ASSERT_EQ(kept, pageTopFirst);

            ScratchState target;
            FillCanvas(target, pair.before);
            ASSERT_EQ(DecodeFile(dir.path("d"), kChunkHeaderSize,
                                 [&](int32_t file) {
                                     return DecodeDeltaFlc(HeaderFor(width, height),
                                                           &target.get()->canvas, file);
                                 }),
                      RESULT_SUCCESS);
            ASSERT_EQ(CanvasRows(&target.get()->canvas), pair.after)
                << "width " << width << " shape " << shape << " order " << rowOrder
                << (canvasFirst ? " canvas to page" : " page to canvas");
        }
    }
}

}  // namespace

namespace {

// A row of 40000 pixels whose every word differs from its neighbours needs 20000 single-word
// packets, more than a line's packet count can hold; such a line goes out as literal packets.
TEST(RoundTrip, RowsTooNoisyForOnePacketCountStillDecode) {
    TempDir dir;
    constexpr uint32_t kWidth = 40000;
    Bytes noisy(kWidth);
    for (uint32_t x = 0; x < kWidth; ++x) noisy[x] = static_cast<uint8_t>((x / 2) % 2 + 1 + x % 2);
    const PageRows before = {Bytes(kWidth, 0), Bytes(kWidth, 7)};
    const PageRows after = {noisy, Bytes(kWidth, 7)};
    HostPage page(after);
    ScratchState canvas;
    FillCanvas(canvas, before);
    uint32_t size = 0;
    const Output out = WriteThrough(dir.path("wide"), [&](int32_t file) {
        return WriteDeltaChunk(page.request(), page.palette(), page.prepared(), &size,
                               &canvas.get()->canvas, 0, file);
    });
    ASSERT_EQ(out.result, RESULT_SUCCESS);
    ASSERT_EQ(size, out.bytes.size());
    ScratchState target;
    FillCanvas(target, before);
    ASSERT_EQ(DecodeFile(dir.path("wide"), kChunkHeaderSize,
                         [&](int32_t file) {
                             return DecodeDeltaFlc(HeaderFor(kWidth, 2), &target.get()->canvas,
                                                   file);
                         }),
              RESULT_SUCCESS);
    EXPECT_EQ(CanvasRows(&target.get()->canvas), after);
}

}  // namespace
