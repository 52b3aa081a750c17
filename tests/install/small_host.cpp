// A host of the installed module: probes a file, loads one page and prints what it received.
// Usage: small_host FILE PAGE
#include <cstdio>
#include <cstdlib>

#include "host/exports.h"
#include "host/kernel.h"
#include "host/result.h"

namespace {

// TakeRow fills rows and sum, and main reads them back through gDelivery. The width must be set
// after the probe and before the load starts, because it bounds the bytes added from each row; at
// width 0 the sum would stay 0.
struct Delivery {
    int32_t rows = 0;
    uint64_t sum = 0;
    int32_t width = 0;
};

Delivery gDelivery;

int32_t FLIC_CALL TakeRow(uint32_t, BitmapRecord*, uint8_t* row, uint32_t, int32_t, int32_t,
                          uint32_t) {
    for (int32_t x = 0; x < gDelivery.width; ++x) gDelivery.sum += row[x];
    ++gDelivery.rows;
    return RESULT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* fileName = argv[1];
    const int32_t page = std::atoi(argv[2]);

    const int32_t file = KernelOpen(fileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (file < 0) return 1;
    // One holder serves both requests, so state left there by the probe is at hand for the load.
    // It is freed once at the end, also when probe or load fails.
    DecodeStateHolder holder{};
    FileInfoRecord info{};
    InfoRequest probe{};
    probe.fileHandle = file;
    probe.fileInfo = &info;
    probe.pageNumber = page;
    probe.holder = &holder;
    Result r = fltInfo(&probe);
    KernelClose(file);
    if (r == RESULT_SUCCESS) {
        gDelivery.width = info.width;
        BitmapRecord bitmap{};
        LoadRequest load{};
        load.fileName = fileName;
        load.bitmap = &bitmap;
        load.rowCallback = TakeRow;
        load.pageNumber = page;
        load.holder = &holder;
        r = fltLoad(&load);
    }
    if (holder.decodeState != nullptr) fltFreeData(holder.decodeState, 0);
    std::printf("result %d: page %d of %d, %dx%d, %d rows, pixel sum %llu\n", r, info.pageNumber,
                info.totalPages, info.width, info.height, gDelivery.rows,
                static_cast<unsigned long long>(gDelivery.sum));
    // A successful result is not enough: the callback must also have received exactly as many rows
    // as the probed height.
    return r == RESULT_SUCCESS && gDelivery.rows == info.height ? 0 : 1;
}
