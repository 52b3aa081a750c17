// The kernel's bitmap services: set-up, storage, rows, copies and release.
#include <algorithm>
#include <cstring>

#include "host/kernel.h"
#include "host/result.h"
#include "kernel/bitmap_storage.h"
#include "kernel/palette_table.h"
#include "kernel/service_calls.h"

namespace {

constexpr int32_t kOnlyDepth = 8;

// The byte count of a row transfer, or 0 when the row is outside the storage.
int32_t RowBytes(const qkernel::Storage& storage, int32_t row, int32_t count) {
    if (row < 0 || row >= storage.height || count <= 0) return 0;
    return std::min(count, storage.width);
}

uint8_t* RowAddress(const qkernel::Storage& storage, int32_t row) {
    return storage.pixels + static_cast<size_t>(row) * static_cast<size_t>(storage.width);
}

}  // namespace

extern "C" {

int32_t KernelInitBitmap(BitmapRecord* bitmap, int32_t width, int32_t height,
                         int32_t bitsPerPixel) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_INIT_BITMAP)) return RESULT_NO_MEMORY;
    if (bitmap == nullptr || width < 0 || height < 0) return RESULT_BAD_FORMAT;
    if (bitsPerPixel != kOnlyDepth) return RESULT_BAD_BITS_PER_PIXEL;
    qkernel::SettlePalette(bitmap);
    // Any storage stays attached until KernelAllocBitmap or KernelFreeBitmap replaces it.
    bitmap->width = width;
    bitmap->height = height;
    qkernel::SetRecordDepth(bitmap, bitsPerPixel);
    return RESULT_SUCCESS;
}

// `flags` selects nothing here: storage is always one byte a pixel, zero-filled.
int32_t KernelAllocBitmap(BitmapRecord* bitmap, int32_t /*flags*/) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_ALLOC_BITMAP)) return RESULT_NO_MEMORY;
    if (bitmap == nullptr || bitmap->width < 0 || bitmap->height < 0) return RESULT_BAD_FORMAT;
    qkernel::SettlePalette(bitmap);
    if (!qkernel::AttachStorage(bitmap, bitmap->width, bitmap->height)) return RESULT_NO_MEMORY;
    return RESULT_SUCCESS;
}

void KernelClearBitmap(BitmapRecord* bitmap) {
    qkernel::Storage storage;
    if (!qkernel::StorageOf(bitmap, &storage)) return;
    qkernel::SettlePalette(bitmap);
    std::memset(storage.pixels, 0,
                static_cast<size_t>(storage.width) * static_cast<size_t>(storage.height));
}

int32_t KernelGetRow(BitmapRecord* bitmap, void* buffer, int32_t row, int32_t count) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_GET_ROW)) return 0;
    qkernel::Storage storage;
    if (buffer == nullptr || !qkernel::StorageOf(bitmap, &storage)) return 0;
    // Rows read out go to another bitmap, which may take the palette along.
    qkernel::ExposePalette(bitmap);
    const int32_t bytes = RowBytes(storage, row, count);
    if (bytes > 0) std::memcpy(buffer, RowAddress(storage, row), static_cast<size_t>(bytes));
    return bytes;
}

int32_t KernelPutRow(BitmapRecord* bitmap, const void* buffer, int32_t row, int32_t count) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_PUT_ROW)) return 0;
    qkernel::Storage storage;
    if (buffer == nullptr || !qkernel::StorageOf(bitmap, &storage)) return 0;
    qkernel::SettlePalette(bitmap);
    const int32_t bytes = RowBytes(storage, row, count);
    if (bytes > 0) std::memcpy(RowAddress(storage, row), buffer, static_cast<size_t>(bytes));
    return bytes;
}

int32_t KernelCopyBitmap(BitmapRecord* destination, const BitmapRecord* source) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_COPY_BITMAP)) return RESULT_NO_MEMORY;
    if (destination == nullptr || source == nullptr) return RESULT_BAD_FORMAT;
    if (destination == source) return RESULT_SUCCESS;
    // The source's palette is counted before the copy shares it.
    qkernel::SettlePalette(const_cast<BitmapRecord*>(source));
    // The pixels are copied before the destination lets go of its storage: a destination that
    // is a byte copy of the source names the very same storage.
    qkernel::Storage from;
    uint8_t* pixels = nullptr;
    if (qkernel::StorageOf(source, &from)) {
        pixels = qkernel::NewPixels(from.width, from.height);
        if (pixels == nullptr) return RESULT_NO_MEMORY;
        std::memcpy(pixels, from.pixels,
                    static_cast<size_t>(from.width) * static_cast<size_t>(from.height));
    }
    qkernel::DetachStorage(destination);
    destination->width = source->width;
    destination->height = source->height;
    destination->palette = source->palette;
    destination->rowOrder = source->rowOrder;
    qkernel::SetRecordDepth(destination, qkernel::RecordDepth(source));
    qkernel::SettlePalette(destination);
    if (pixels == nullptr) return RESULT_SUCCESS;
    if (!qkernel::AdoptPixels(destination, pixels, from.width, from.height)) {
        return RESULT_NO_MEMORY;
    }
    return RESULT_SUCCESS;
}

// The record lets go of its palette, which goes with the last bitmap that uses it.
void KernelReleaseBitmap(BitmapRecord* bitmap) {
    if (bitmap == nullptr) return;
    qkernel::ReleasePalette(bitmap);
    bitmap->palette = 0;
}

// The record is done with: its storage goes, and so does its reference on its palette (the
// field keeps naming it, as hosts may look at a freed record's fields).
void KernelFreeBitmap(BitmapRecord* bitmap) {
    if (bitmap == nullptr) return;
    qkernel::ReleasePalette(bitmap);
    qkernel::DetachStorage(bitmap);
}

// The host's hook for finishing a thumbnail once its pixels are decoded. This kernel has nothing
// to add to the picture; it only confirms that the stamp holds pixels.
int32_t KernelFinishStamp(BitmapRecord* bitmap) {
    if (qkernel::CallMustFail(KERNEL_SERVICE_FINISH_STAMP)) return RESULT_NO_MEMORY;
    qkernel::Storage storage;
    if (!qkernel::StorageOf(bitmap, &storage)) return RESULT_BAD_FORMAT;
    qkernel::SettlePalette(bitmap);
    return RESULT_SUCCESS;
}

int32_t KernelBitmapDepth(const BitmapRecord* bitmap) {
    if (bitmap == nullptr) return 0;
    return qkernel::RecordDepth(bitmap);
}

}  // extern "C"
