// Probes, loads pages forward and backward and reads the stamp of an arbitrary file.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "host/exports.h"

namespace {

int32_t KeepRow(uint32_t, BitmapRecord*, uint8_t* row, uint32_t, int32_t, int32_t, uint32_t) {
    volatile uint8_t sink = row[0];
    (void)sink;
    return 1;
}

// Bounded so that one input cannot keep the fuzzer busy for long.
constexpr int32_t kMaxPages = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || flicfuzz::PictureTooLargeToFuzz(data, size)) return 0;
    if (!flicfuzz::WriteScratch(data, size)) return 0;
    const char* name = flicfuzz::ScratchPath().c_str();

    DecodeStateHolder holder;
    std::memset(&holder, 0, sizeof(holder));
    FileInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    const int32_t file = KernelOpen(name, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (file < 0) return 0;
    InfoRequest infoRequest;
    std::memset(&infoRequest, 0, sizeof(infoRequest));
    infoRequest.fileHandle = file;
    infoRequest.fileInfo = &info;
    infoRequest.pageNumber = 1;
    infoRequest.holder = &holder;
    const int32_t probed = fltInfo(&infoRequest);
    KernelClose(file);

    if (probed == 1 && info.width > 0 && info.width <= 65535) {
        BitmapRecord bitmap;
        std::memset(&bitmap, 0, sizeof(bitmap));
        LoadRequest load;
        std::memset(&load, 0, sizeof(load));
        load.fileName = name;
        load.bitmap = &bitmap;
        load.rowCallback = KeepRow;
        load.holder = &holder;
        const int32_t pages = info.totalPages < kMaxPages ? info.totalPages : kMaxPages;
        for (int32_t page = 1; page <= pages; ++page) {
            load.pageNumber = page;
            if (fltLoad(&load) != 1) break;
        }
        load.pageNumber = 1;
        fltLoad(&load);
    }
    if (holder.decodeState != nullptr) fltFreeData(holder.decodeState, 0);

    BitmapRecord stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    StampRequest stampRequest{name, &stamp};
    if (fltGetStamp(&stampRequest) == 1) KernelFreeBitmap(&stamp);
    return 0;
}
