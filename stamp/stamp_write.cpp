// Making the postage stamp of a new first frame and writing it as a PSTAMP chunk.
#include "stamp/stamp_write.h"

#include <algorithm>
#include <cstring>

#include "container/file_io.h"
#include "host/kernel.h"
#include "stamp/six_cube.h"

namespace {

// The 18 bytes in front of the stamp's pixels.
struct FLIC_PACKED StampChunkHead {
    ChunkHeader chunk;
    StampHeader stamp;
    ChunkHeader sub;
};
static_assert(sizeof(StampChunkHead) == kStampChunkOverhead);

struct StampSize {
    int32_t width;
    int32_t height;
};

// `numerator` x `scale` / `denominator` in truncating division, never below one pixel.
int32_t ScaledSide(int32_t numerator, int32_t scale, int32_t denominator) {
    const int64_t side = static_cast<int64_t>(numerator) * scale / denominator;
    return static_cast<int32_t>(std::max<int64_t>(side, 1));
}

// Fits a source into 100 x 63. The first choice compares whole multiples of 63 rows and 100
// columns, which can leave a relatively wide source wider than 100 columns, so the width bound
// is applied again behind it.
StampSize FitStamp(int32_t width, int32_t height) {
    StampSize size{width, height};
    const int32_t rowMultiples = height / kStampMaxHeight;
    const int32_t columnMultiples = width / kStampMaxWidth;
    if (rowMultiples < columnMultiples) {
        if (size.width > kStampMaxWidth) {
            size.height = ScaledSide(size.height, kStampMaxWidth, size.width);
            size.width = kStampMaxWidth;
        }
    } else if (size.height > kStampMaxHeight) {
        size.width = ScaledSide(size.width, kStampMaxHeight, size.height);
        size.height = kStampMaxHeight;
    }
    if (size.width > kStampMaxWidth) {
        size.height = ScaledSide(size.height, kStampMaxWidth, size.width);
        size.width = kStampMaxWidth;
    }
    return size;
}

}  // namespace

Result PrepareStamp(BitmapRecord* stampSource, BitmapRecord* stamp, uint32_t* chunkSize) {
    if (stampSource == nullptr) {
        *chunkSize = 0;
        return RESULT_SUCCESS;
    }
    // A copy or a reduction the kernel could not make would leave a stamp of no pixels, or of the
    // source's colours, that no reader takes for a stamp: the save fails with the kernel's code.
    Result r = KernelCopyBitmap(stamp, stampSource);
    if (r != RESULT_SUCCESS) {
        KernelFreeBitmap(stamp);
        return r;
    }
    const StampSize size = FitStamp(stamp->width, stamp->height);
    if (size.width != stamp->width || size.height != stamp->height) {
        r = KernelResizeBitmap(stamp, size.width, size.height, KERNEL_RESIZE_QUALITY);
        if (r != RESULT_SUCCESS) {
            KernelFreeBitmap(stamp);
            return r;
        }
    }
    *chunkSize = static_cast<uint32_t>(stamp->width) * static_cast<uint32_t>(stamp->height) +
                 kStampChunkOverhead;
    uint8_t cube[KERNEL_PALETTE_BYTES];
    FillSixCubeEntries(cube);
    r = KernelColorReduce(stamp, stamp, 8, KERNEL_REDUCE_NEAREST, cube, 0, kSixCubeColours, 0, 0);
    if (r != RESULT_SUCCESS) {
        KernelFreeBitmap(stamp);
        return r;
    }
    return RESULT_SUCCESS;
}

namespace {

// Rows go through a buffer of the widest stamp that PrepareStamp makes; anything else is
// refused before a byte is written.
bool StampFits(const BitmapRecord& stamp) {
    return stamp.width >= 0 && stamp.width <= kStampMaxWidth && stamp.height >= 0 &&
           stamp.height <= UINT16_MAX;
}

StampChunkHead MakeStampChunkHead(const BitmapRecord& stamp, uint32_t chunkSize) {
    StampChunkHead head;
    head.chunk.size = chunkSize;
    head.chunk.type = CHUNK_PSTAMP;
    head.stamp.height = static_cast<uint16_t>(stamp.height);
    head.stamp.width = static_cast<uint16_t>(stamp.width);
    head.stamp.xlate = kStampXlate;
    head.sub.size = chunkSize - kStampChunkOverhead + kChunkHeaderSize;
    head.sub.type = CHUNK_FLI_COPY;
    return head;
}

}  // namespace

Result WriteStampChunk(BitmapRecord* stamp, uint32_t chunkSize, int32_t file) {
    const int32_t width = stamp->width;
    if (!StampFits(*stamp)) return RESULT_BAD_FORMAT;
    const StampChunkHead head = MakeStampChunkHead(*stamp, chunkSize);
    Result r = WriteRecord(file, &head, sizeof(head));
    if (r != RESULT_SUCCESS) return r;
    // A write of 0 bytes would end the file here, so a stamp without columns writes no rows.
    if (width == 0) return RESULT_SUCCESS;
    // The stamp keeps its source's row order through the copy, and its rows are visited the way
    // a page's are, so that a source stored bottom up gives a stamp the same way up as its page.
    const RowOrder order = RowOrderOf(*stamp);
    uint8_t row[kStampMaxWidth];
    for (int32_t i = 0; i < order.count; ++i) {
        std::memset(row, 0, sizeof(row));
        r = GetBitmapRow(stamp, row, order.Row(i), width);
        if (r != RESULT_SUCCESS) return r;
        r = WriteRecord(file, row, static_cast<uint32_t>(width));
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result PackStampChunk(BitmapRecord* stamp, uint32_t chunkSize, uint8_t* out) {
    if (!StampFits(*stamp) ||
        chunkSize != static_cast<uint32_t>(stamp->width) * static_cast<uint32_t>(stamp->height) +
                         kStampChunkOverhead) {
        return RESULT_BAD_FORMAT;
    }
    const StampChunkHead head = MakeStampChunkHead(*stamp, chunkSize);
    std::memcpy(out, &head, sizeof(head));
    const int32_t width = stamp->width;
    if (width == 0) return RESULT_SUCCESS;
    const RowOrder order = RowOrderOf(*stamp);
    for (int32_t i = 0; i < order.count; ++i) {
        uint8_t* row = out + sizeof(head) + static_cast<size_t>(i) * static_cast<size_t>(width);
        if (KernelGetRow(stamp, row, order.Row(i), width) != width) return RESULT_READ_FAILED;
    }
    return RESULT_SUCCESS;
}
