// A host built by a compiler that defaults to callee-pops calls (on 32-bit x86 this file is
// compiled with -mrtd). It meets the module, the kernel and its own row callback only through
// the declared convention, so nothing here may call a function whose declaration does not name
// it: no standard library, only the host headers.
#include "tests/decode/callee_pops_host.h"

#include "host/exports.h"
#include "host/kernel.h"
#include "host/result.h"

namespace {

struct Destination {
    uint8_t* pixels;
    uint32_t capacity;
    uint32_t width;
    uint32_t filled;
    int32_t rows;
};
Destination gDestination;

int32_t FLIC_CALL TakeRow(uint32_t /*context*/, BitmapRecord* /*bitmap*/, uint8_t* row,
                          uint32_t /*flags*/, int32_t /*rowNumber*/, int32_t /*rowCount*/,
                          uint32_t /*userData*/) {
    Destination& d = gDestination;
    for (uint32_t x = 0; x < d.width && d.filled < d.capacity; ++x) d.pixels[d.filled++] = row[x];
    ++d.rows;
    return RESULT_SUCCESS;
}

}  // namespace

extern "C" int32_t FLIC_CALL CalleePopsHostLoad(const char* fileName, int32_t page, uint8_t* pixels,
                                                uint32_t capacity, int32_t* rows) {
    const int32_t file = KernelOpen(fileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (file < 0) return RESULT_LOAD_OPEN_FAILED;
    DecodeStateHolder holder{};
    FileInfoRecord info{};
    InfoRequest probe{};
    probe.fileHandle = file;
    probe.fileInfo = &info;
    probe.pageNumber = page;
    probe.holder = &holder;
    int32_t r = fltInfo(&probe);
    KernelClose(file);
    if (r == RESULT_SUCCESS) {
        gDestination = Destination{pixels, capacity, static_cast<uint32_t>(info.width), 0, 0};
        BitmapRecord bitmap{};
        LoadRequest load{};
        load.fileName = fileName;
        load.bitmap = &bitmap;
        load.rowCallback = TakeRow;
        load.pageNumber = page;
        load.holder = &holder;
        r = fltLoad(&load);
        *rows = gDestination.rows;
    }
    if (holder.decodeState != nullptr) fltFreeData(holder.decodeState, 0);
    return r;
}
