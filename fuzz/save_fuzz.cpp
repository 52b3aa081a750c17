// Saves a page into an arbitrary file (or a new one) in every mode: new file, rewrite as one
// page, replace, insert, append by flag or by page number. Mode, page, stamp source, row order
// and picture come from the input. Afterwards the file is checked: unchanged after a failure;
// after a success the page count the mode promises, the saved page showing the host's picture
// and palette, every other page that loaded before still showing its picture.
#include "fuzz/edit_check.h"

namespace {

using flicfuzz::Bytes;
using flicfuzz::Expect;
using flicfuzz::Page;

// Options at the end of the input: mode, page, switches (stamp, row order, append by number),
// width and height of a picture for a new file, picture seed (2), colours used.
constexpr size_t kOptionBytes = 8;
constexpr uint32_t kStampBit = 1;
constexpr uint32_t kBottomUpBit = 2;
constexpr uint32_t kAppendByNumberBit = 4;
constexpr int32_t kMaxSide = 48;
constexpr uint32_t kMaxFilePixels = 1u << 16;

enum Mode { kNew, kRewrite, kReplace, kInsert, kAppend, kModes };

// The host: a source bitmap holding the picture in its own row order, a palette block, and the
// callbacks that hand them over. One at a time.
class Host {
  public:
    Host(int32_t width, int32_t height, uint32_t seed, uint32_t colours, bool bottomUp,
         bool withStamp)
        : bottomUp_(bottomUp) {
        std::memset(&source_, 0, sizeof(source_));
        std::memset(&stamp_, 0, sizeof(stamp_));
        std::memset(&prepared_, 0, sizeof(prepared_));
        uint32_t state = seed * 2654435761u + 7;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        rgb_.resize(768);
        for (uint8_t& c : rgb_) c = static_cast<uint8_t>(next());
        block_.assign(kPreparedPaletteEntriesOffset + 256 * 4, 0xEE);
        uint8_t entries[256 * 4];
        for (int k = 0; k < 256; ++k) {
            uint8_t* e = &block_[kPreparedPaletteEntriesOffset + 4 * k];
            e[0] = entries[4 * k] = rgb_[3 * k + 2];
            e[1] = entries[4 * k + 1] = rgb_[3 * k + 1];
            e[2] = entries[4 * k + 2] = rgb_[3 * k];
            entries[4 * k + 3] = 0;
        }
        ok_ = KernelInitBitmap(&source_, width, height, 8) == 1 &&
              KernelAllocBitmap(&source_, 1) == 1;
        Bytes row(static_cast<size_t>(width));
        for (int32_t y = 0; ok_ && y < height; ++y) {
            // A 24-bit draw scaled to the colours used: no division for every pixel.
            for (uint8_t& v : row) v = static_cast<uint8_t>((uint64_t{next()} * colours) >> 24);
            if (next() % 3 == 0 && y > 0) KernelGetRow(&source_, row.data(), y - 1, width);
            ok_ = KernelPutRow(&source_, row.data(), y, width) == width;
        }
        source_.palette = KernelCreatePalette(entries, 256);
        source_.rowOrder = bottomUp ? ROW_ORDER_BOTTOM_UP : 0;
        if (withStamp && ok_) {
            ok_ = KernelCopyBitmap(&stamp_, &source_) == 1;
            stamp_.rowOrder = 0;
            stampSource_ = &stamp_;
        }
        current_ = this;
    }
    ~Host() {
        KernelFreeBitmap(&source_);
        KernelFreeBitmap(&stamp_);
        current_ = nullptr;
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool ok() const { return ok_; }

    int32_t Save(int32_t pageNumber, uint32_t flags, uint32_t saveFlags) {
        SaveRequest request;
        std::memset(&request, 0, sizeof(request));
        request.fileName = flicfuzz::kFileName;
        request.bitmap = &source_;
        request.bitsPerPixel = 8;
        request.format = FORMAT_FLC;
        request.flags = flags;
        request.saveFlags = saveFlags;
        request.pageNumber = pageNumber;
        request.prepareCallback = Prepare;
        request.cleanupCallback = Cleanup;
        request.rowCallback = Row;
        request.stampSource = stampSource_;
        return fltSave(&request);
    }

    // The picture as the saved page must show it: the source's rows (resized by the module for
    // an existing file), top line first, and the palette.
    Page Picture() {
        Page page;
        page.result = 1;
        page.Begin(static_cast<size_t>(source_.width) * static_cast<size_t>(source_.height));
        Bytes row(static_cast<size_t>(source_.width));
        for (int32_t y = 0; y < source_.height; ++y) {
            const int32_t stored = bottomUp_ ? source_.height - 1 - y : y;
            KernelGetRow(&source_, row.data(), stored, source_.width);
            page.AddRow(row.data(), row.size());
        }
        page.palette = rgb_;
        return page;
    }

    int32_t prepareCalls = 0;
    int32_t cleanupCalls = 0;

  private:
    static int32_t Prepare(BitmapRecord* source, BitmapRecord** picture, int32_t, uint32_t*,
                           uint32_t*, int32_t, uint32_t, uint32_t, uint8_t** palette) {
        Host* host = current_;
        ++host->prepareCalls;
        host->prepared_.width = source->width;
        host->prepared_.height = source->height;
        *picture = &host->prepared_;
        *palette = host->block_.data();
        return 1;
    }
    static int32_t Cleanup(BitmapRecord*, BitmapRecord**, uint32_t*, uint32_t*, uint8_t**) {
        ++current_->cleanupCalls;
        return 1;
    }
    static int32_t Row(BitmapRecord* source, BitmapRecord* picture, uint8_t* row, int32_t rowIndex,
                       int32_t, uint32_t, uint32_t, uint32_t, uint8_t*) {
        Host* host = current_;
        if (source != &host->source_ || picture != &host->prepared_) return -99;
        if (rowIndex < 0 || rowIndex >= source->height) return -99;
        return KernelGetRow(source, row, rowIndex, source->width) == source->width ? 1 : -98;
    }

    static inline Host* current_ = nullptr;
    bool ok_ = false;
    bool bottomUp_;
    Bytes rgb_;
    Bytes block_;
    BitmapRecord source_;
    BitmapRecord stamp_;
    BitmapRecord prepared_;
    BitmapRecord* stampSource_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    flicfuzz::UseMemoryFiles();
    const flicfuzz::Input input(data, size, kOptionBytes);
    const Bytes& file = input.file();
    const flicfuzz::LiveCheck live;

    const Mode mode = static_cast<Mode>(input.Option(0) % kModes);
    const int32_t asked = static_cast<int8_t>(input.Option(1));
    const uint32_t switches = input.Option(2);
    int32_t width = 1 + input.Option(3) % kMaxSide;
    int32_t height = 1 + input.Option(4) % kMaxSide;
    // An existing file's picture size, when it is small: most saves then need no resize.
    if (mode != kNew && file.size() >= 12) {
        const int32_t w = file[8] | (file[9] << 8);
        const int32_t h = file[10] | (file[11] << 8);
        if (w > 0 && h > 0 &&
            static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxFilePixels &&
            (switches & 8) == 0) {
            width = w;
            height = h;
        }
    }

    int32_t total = 0;
    std::vector<Page> before;
    if (mode == kNew) {
        KernelTestRemoveMemoryFile(flicfuzz::kFileName);
    } else {
        flicfuzz::PutFile(file);
        before = flicfuzz::LoadInOrder(&total);
    }

    Host host(width, height, input.Option(5) | (input.Option(6) << 8), 1 + input.Option(7),
              (switches & kBottomUpBit) != 0, (switches & kStampBit) != 0);
    Expect(host.ok(), "the host could not make its picture");
    int32_t pageNumber = asked;
    uint32_t flags = 0;
    uint32_t saveFlags = 0;
    switch (mode) {
        case kNew:
        case kRewrite:
            pageNumber = std::min(asked, 1);
            break;
        case kReplace:
            saveFlags = SAVE_FLAGS_REPLACE;
            break;
        case kInsert:
            saveFlags = SAVE_FLAGS_INSERT;
            break;
        default:
            if (switches & kAppendByNumberBit) {
                pageNumber = std::max(asked, 2);
            } else {
                flags = SAVE_FLAG_APPEND;
            }
            break;
    }
    const int32_t result = host.Save(pageNumber, flags, saveFlags);
    Expect(host.prepareCalls <= 1, "prepare called more than once");
    Expect(host.cleanupCalls == (result == 1 ? 0 : host.prepareCalls),
           "cleanup not called exactly once for a failure after prepare");

    // What the mode promises for an existing file of `total` pages.
    flicfuzz::EditedFile expected;
    // A page saved into a file whose picture has no rows or no columns is the host's picture
    // fitted into nothing: it has no pixels to compare, only its place and the page count.
    const bool emptyPicture =
        mode != kNew && file.size() >= 12 &&
        ((file[8] | (file[9] << 8)) == 0 || (file[10] | (file[11] << 8)) == 0);
    const std::optional<Page> saved =
        emptyPicture ? std::nullopt : std::optional<Page>(host.Picture());
    std::vector<std::optional<Page>> show = flicfuzz::Known(std::move(before), total);
    if (mode != kNew && total == 0) {
        // An edit keeps the header fields it does not set (depth among them), so a file that did
        // not probe before may not probe after; only the failure is checked.
        if (result == 1) return 0;
    } else if (mode == kNew || mode == kRewrite) {
        expected.pages = 1;
        expected.show = {saved};
    } else if (mode == kReplace) {
        if (total < 1) return 0;
        const int32_t n = std::clamp(pageNumber, 1, total);
        expected.pages = total;
        show[static_cast<size_t>(n - 1)] = saved;
        expected.show = show;
    } else {
        // Insert before page n (past the end appends); appending adds a last page.
        int32_t n = mode == kInsert ? std::clamp(pageNumber, 1, total + 1) : total + 1;
        expected.pages = total + 1;
        show.insert(show.begin() + (n - 1), saved);
        expected.show = show;
    }
    if (mode == kNew) {
        // A new file that failed holds whatever was written before the failure.
        if (result != 1) return 0;
        flicfuzz::CheckEdit({}, result, expected, false);
        return 0;
    }
    flicfuzz::CheckEdit(file, result, expected, flicfuzz::kCheckFailedSaveLeavesFile);
    return 0;
}
