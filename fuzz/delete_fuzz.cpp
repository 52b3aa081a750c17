// Deletes a page of an arbitrary file, then probes and loads what is left.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "host/exports.h"

namespace {

int32_t KeepRow(uint32_t, BitmapRecord*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20) || flicfuzz::PictureTooLargeToFuzz(data + 1, size - 1)) {
        return 0;
    }
    // The first byte picks the page (-2 .. 253), the rest is the file.
    if (!flicfuzz::WriteScratch(data + 1, size - 1)) return 0;
    const char* name = flicfuzz::ScratchPath().c_str();
    DeletePageRequest request{name, static_cast<int32_t>(data[0]) - 2};
    fltDeletePage(&request);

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
    infoRequest.holder = &holder;
    const int32_t probed = fltInfo(&infoRequest);
    KernelClose(file);
    if (probed == 1) {
        BitmapRecord bitmap;
        std::memset(&bitmap, 0, sizeof(bitmap));
        LoadRequest load;
        std::memset(&load, 0, sizeof(load));
        load.fileName = name;
        load.bitmap = &bitmap;
        load.rowCallback = KeepRow;
        load.holder = &holder;
        load.pageNumber = 0;  // the last page: every frame is replayed once
        fltLoad(&load);
    }
    if (holder.decodeState != nullptr) fltFreeData(holder.decodeState, 0);
    return 0;
}
