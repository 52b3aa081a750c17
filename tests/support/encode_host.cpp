/*
 * Stands in for the host when frame writers are tested without a whole save. A HostPage registers
 * itself under its source bitmap's address, and ServeRow uses that address to find the page, log
 * the call and copy out the row. PictureMaker supplies repeatable random rows and edited copies of
 * them, and FillCanvas and CanvasRows carry rows into and out of a kernel canvas.
 */
#include "tests/support/encode_host.h"

#include <cstring>
#include <map>

namespace flictest {

namespace {

constexpr uint32_t kCallbackValue1 = 0x11223344;
constexpr uint32_t kCallbackValue2 = 0x55667788;

// The callback finds its page by the source bitmap it is handed.
std::map<const BitmapRecord*, HostPage*>& Pages() {
    static std::map<const BitmapRecord*, HostPage*> pages;
    return pages;
}

}  // namespace

HostPage::HostPage(const PageRows& pictureRows, uint32_t rowOrder) : rows(pictureRows) {
    const int32_t width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    const int32_t height = static_cast<int32_t>(rows.size());
    source_.width = prepared_.width = width;
    source_.height = prepared_.height = height;
    source_.rowOrder = rowOrder;
    request_.bitmap = &source_;
    request_.bitsPerPixel = 8;
    request_.format = FORMAT_FLC;
    request_.callbackValue1 = kCallbackValue1;
    request_.callbackValue2 = kCallbackValue2;
    request_.rowCallback = &HostPage::ServeRow;
    // Multiples of 7 modulo 256. As 7 is odd, 256 bytes in a row all differ; index 37 gives 259 -
    // 256 = 3.
    for (size_t i = 0; i < sizeof(palette_); ++i) palette_[i] = static_cast<uint8_t>(i * 7);
    Pages()[&source_] = this;
}

HostPage::~HostPage() {
    // After this, a late callback for the page makes at() throw instead of reaching a destroyed
    // object.
    Pages().erase(&source_);
}

int32_t HostPage::ServeRow(BitmapRecord* source, BitmapRecord* preparedPicture, uint8_t* row,
                           int32_t rowIndex, int32_t rowCount, uint32_t flags,
                           uint32_t callbackValue1, uint32_t callbackValue2,
                           uint8_t* preparedPalette) {
    HostPage* page = Pages().at(source);
    const int32_t call = static_cast<int32_t>(page->rowsAsked.size());
    page->rowsAsked.push_back(rowIndex);
    page->flagsSeen.push_back(flags);
    // A wrong argument is only noted and the row is still served. Nothing here sets the flag back
    // to true.
    if (preparedPicture != &page->prepared_ || rowCount != 1 || callbackValue1 != kCallbackValue1 ||
        callbackValue2 != kCallbackValue2 || preparedPalette != page->palette_) {
        page->argumentsAsExpected = false;
    }
    if (call == page->failAtCall) return page->failResult;
    if (rowIndex < 0 || rowIndex >= static_cast<int32_t>(page->rows.size())) return -99;
    const Bytes& r = page->rows[static_cast<size_t>(rowIndex)];
    // An empty row may have a null data(), which memcpy must not be given even for length 0.
    if (!r.empty()) std::memcpy(row, r.data(), r.size());
    return 1;
}

void FillCanvas(ScratchState& state, const PageRows& rows) {
    const int32_t width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    const int32_t height = static_cast<int32_t>(rows.size());
    if (state.SetUpCanvas(width, height) != RESULT_SUCCESS) return;
    for (int32_t y = 0; y < height; ++y) {
        // Reads width bytes from each row, so none may be shorter than the first.
        KernelPutRow(&state.get()->canvas, rows[static_cast<size_t>(y)].data(), y, width);
    }
}

PageRows CanvasRows(BitmapRecord* canvas) {
    PageRows rows;
    for (int32_t y = 0; y < canvas->height; ++y) {
        Bytes row(static_cast<size_t>(canvas->width));
        KernelGetRow(canvas, row.data(), y, canvas->width);
        rows.push_back(row);
    }
    return rows;
}

// A state of 0 would stay 0 for good, which is why the constructor turns seed 0 into 1. From 1 the
// three steps give 8193, 8193 and 270369.
uint32_t PictureMaker::Next() {
    // xorshift32: the same pictures on every run and every platform.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

Bytes PictureMaker::Row(uint32_t width) {
    Bytes row;
    while (row.size() < width) {
        const uint32_t left = width - static_cast<uint32_t>(row.size());
        // At least one byte is left here, so Below does not divide by 0, and n is at most that
        // remainder, so the row ends at exactly width. With 20 left, n is 1 to 20.
        const uint32_t n = 1 + Below(left < 300 ? left : 300);
        switch (Below(4)) {
            case 0:  // a run
                row.insert(row.end(), n, static_cast<uint8_t>(Next()));
                break;
            case 1:  // noise
                for (uint32_t i = 0; i < n; ++i) row.push_back(static_cast<uint8_t>(Next()));
                break;
            case 2:  // zeros
                row.insert(row.end(), n, 0);
                break;
            default:  // a short repeating pattern of words
                for (uint32_t i = 0; i < n; ++i) row.push_back(static_cast<uint8_t>(i % 2 ? 7 : 9));
                break;
        }
    }
    return row;
}

Bytes PictureMaker::Edit(const Bytes& row) {
    Bytes edited = row;
    if (row.empty() || Below(4) == 0) return edited;
    const uint32_t stretches = 1 + Below(4);
    for (uint32_t s = 0; s < stretches; ++s) {
        const uint32_t at = Below(static_cast<uint32_t>(row.size()));
        // Keeps the stretch inside the row: size 100 and at 90 give n from 1 to 10. Stretches may
        // overlap, and new bytes may equal the old ones.
        const uint32_t n = 1 + Below(static_cast<uint32_t>(row.size()) - at);
        const uint32_t kind = Below(3);
        for (uint32_t i = at; i < at + n; ++i) {
            edited[i] = kind == 0 ? 0 : kind == 1 ? static_cast<uint8_t>(Next()) : 0x5A;
        }
    }
    return edited;
}

KernelFile::KernelFile(const std::string& path)
    : file_(KernelOpen(path.c_str(), KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE)) {}

// size and oframe2 stay 0, and dimensions above 65535 lose their high bits.
FlicHeader HeaderFor(uint32_t width, uint32_t height) {
    FlicHeader header{};
    header.type = FLIC_TYPE_FLC;
    header.frames = 1;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.depth = 8;
    header.oframe1 = kFlicHeaderSize;
    return header;
}

Bytes U16(uint32_t v) {
    return ByteBuilder().u16(v).data();
}
Bytes U32(uint32_t v) {
    return ByteBuilder().u32(v).data();
}
Bytes Slice(const Bytes& b, size_t at, size_t n) {
    if (at > b.size()) return {};
    // Cut at the end of the data: with 10 bytes, at 8 and n 4, the last 2 come back.
    const size_t end = at + n < b.size() ? at + n : b.size();
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace flictest
