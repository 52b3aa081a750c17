// Test-host helpers that call the module's exports (kept apart so that kernel-only tests do not
// pull in the module).
#include "host/exports.h"
#include "host/result.h"
#include "tests/support/test_support.h"

namespace flictest {

// When the open fails, fltInfo is not called and `info` and `holder` stay as they were.
int32_t InfoOnFile(const std::string& path, FileInfoRecord* info, DecodeStateHolder* holder,
                   int32_t pageNumber) {
    const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (file < 0) return RESULT_LOAD_OPEN_FAILED;
    InfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = info;
    request.pageNumber = pageNumber;
    request.holder = holder;
    const int32_t r = fltInfo(&request);
    KernelClose(file);
    return r;
}

namespace {
// Turns a 32-bit callback context into a sink pointer. Entries are not removed, so indexes stay
// valid, but a sink has to outlive the load that delivers into it.
std::vector<RowSink*>& SinkTable() {
    static std::vector<RowSink*> table;
    return table;
}

// Copies sink->width bytes of the row, so the width must be set before the load starts and must
// not exceed what `row` holds.
int32_t CollectRow(uint32_t context, BitmapRecord* /*bitmap*/, uint8_t* row, uint32_t flags,
                   int32_t rowNumber, int32_t /*rowCount*/, uint32_t /*userData*/) {
    RowSink* sink = SinkTable().at(context);
    const int32_t call = static_cast<int32_t>(sink->rows.size());
    sink->rows.emplace_back(row, row + sink->width);
    sink->flags.push_back(flags);
    sink->rowNumbers.push_back(rowNumber);
    // `call` is the number of rows held before this one. With stopAtCall 2 the third call returns
    // stopResult, its row already recorded; the default -1 matches no call.
    return call == sink->stopAtCall ? sink->stopResult : 1;
}
}  // namespace

Bytes RowSink::Picture() const {
    Bytes all;
    for (const Bytes& r : rows) all.insert(all.end(), r.begin(), r.end());
    return all;
}

LoadRequest MakeLoadRequest(const char* fileName, BitmapRecord* bitmap, RowSink* sink,
                            DecodeStateHolder* holder, int32_t pageNumber) {
    auto& table = SinkTable();
    uint32_t index = 0;
    while (index < table.size() && table[index] != sink) ++index;
    // A sink seen before keeps its index, so repeated requests for it do not lengthen the table.
    if (index == table.size()) table.push_back(sink);
    LoadRequest request{};
    request.fileName = fileName;
    request.bitmap = bitmap;
    request.rowCallback = CollectRow;
    request.callbackContext = index;
    request.pageNumber = pageNumber;
    request.holder = holder;
    return request;
}

// Info and load share one holder, so the state attached by fltInfo is there for fltLoad. When info
// fails, pixels and palette stay empty; when the load fails, the rows delivered until then are
// still returned.
LoadedPage LoadPage(const std::string& path, int32_t page) {
    LoadedPage loaded;
    HolderBox box;
    FileInfoRecord info{};
    loaded.result = InfoOnFile(path, &info, &box.holder, page);
    if (loaded.result == RESULT_SUCCESS) {
        BitmapRecord bitmap{};
        RowSink sink;
        sink.width = static_cast<uint32_t>(info.width);
        LoadRequest request = MakeLoadRequest(path.c_str(), &bitmap, &sink, &box.holder, page);
        loaded.result = fltLoad(&request);
        loaded.pixels = sink.Picture();
        loaded.palette = PaletteRgb(bitmap.palette);
    }
    // Reached after a failed info or load as well, so a state attached before the failure is freed
    // too.
    if (box.state() != nullptr) fltFreeData(box.state(), 0);
    return loaded;
}

}  // namespace flictest
