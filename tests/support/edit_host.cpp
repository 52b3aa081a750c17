/*
 * Plays the host in tests of fltSave: it fills a request, answers the prepare, row and cleanup
 * callbacks from one picture, and logs what they were given. Request puts the host's slot number
 * in callbackValue1, and the trampolines use it to find the host and forward to OnPrepare and
 * OnRow. Cleanup gets no pass-through values, so OnPrepare leaves the number in the callback word
 * for it. The table of hosts is shared, and a host must outlive any save that uses its request.
 */
#include "tests/support/edit_host.h"

#include <cstring>

#include "host/exports.h"
#include "host/kernel.h"

namespace flictest {

namespace {

constexpr uint8_t kUnreadFiller = 0xEE;
constexpr uint32_t kCallbackValue2 = 0x5A5A5A5A;

// The pass-through words are 32 bits, so the callbacks find their host by index.
std::vector<SaveHost*>& Hosts() {
    // Built on first use. Slots are never removed, so an index stays valid for as long as its host
    // lives.
    static std::vector<SaveHost*> hosts;
    return hosts;
}

int32_t PrepareTrampoline(BitmapRecord* source, BitmapRecord** picture, int32_t bitsPerPixel,
                          uint32_t* flags, uint32_t* word, int32_t one, uint32_t value1,
                          uint32_t value2, uint8_t** palette) {
    return Hosts().at(value1)->OnPrepare(source, picture, bitsPerPixel, flags, word, one, value2,
                                         palette);
}

int32_t CleanupTrampoline(BitmapRecord* source, BitmapRecord** picture, uint32_t* flags,
                          uint32_t* word, uint8_t** palette) {
    // prepare left the host's index in the callback word.
    uint32_t index = 0;
    std::memcpy(&index, word, sizeof(index));
    Hosts().at(index)->OnCleanup(source, picture, flags, word, palette);
    return 1;
}

int32_t RowTrampoline(BitmapRecord* /*source*/, BitmapRecord* picture, uint8_t* row,
                      int32_t rowIndex, int32_t /*rowCount*/, uint32_t flags, uint32_t value1,
                      uint32_t /*value2*/, uint8_t* /*palette*/) {
    return Hosts().at(value1)->OnRow(picture, row, rowIndex, flags);
}

// A linear congruential step modulo 2^32. The low bits of such a state repeat quickly, so 8 are
// shifted out and callers get a value below 2^24.
uint32_t Next(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

}  // namespace

// Palette and pixels draw from one state, palette first, so adding a draw before the pixels
// changes them for every seed. colours is a divisor and must not be 0.
Picture SeededPicture(uint16_t width, uint16_t height, uint32_t seed, uint32_t colours) {
    Picture p;
    p.width = width;
    p.height = height;
    uint32_t state = seed * 2654435761u + 17;
    p.palette.resize(kPaletteBytes);
    for (uint8_t& c : p.palette) c = static_cast<uint8_t>(Next(&state));
    p.pixels.resize(static_cast<size_t>(width) * height);
    // Runs of one colour mixed with noise, so that both packers have work of every kind.
    size_t i = 0;
    while (i < p.pixels.size()) {
        const uint8_t value = static_cast<uint8_t>(Next(&state) % colours);
        // One draw in four asks for a run of 1 to 9 pixels (1 + 0..8); the others give a single
        // pixel. Runs may cross from one row into the next.
        const size_t run = (Next(&state) % 4 == 0) ? 1 + Next(&state) % 9 : 1;
        for (size_t k = 0; k < run && i < p.pixels.size(); ++k) p.pixels[i++] = value;
    }
    return p;
}

// Reverses each colour triple; rgb must hold at least 768 bytes. For i = 1 with rgb[3..5] = 10,
// 20, 30, the entry 4 bytes past the entries offset gets 30, 20, 10 and its fourth byte keeps the
// filler.
Bytes PreparedPaletteBlock(const Bytes& rgb) {
    Bytes block(kPreparedPaletteEntriesOffset + 256 * 4, kUnreadFiller);
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* entry = &block[kPreparedPaletteEntriesOffset + 4 * i];
        entry[0] = rgb[3 * i + 2];
        entry[1] = rgb[3 * i + 1];
        entry[2] = rgb[3 * i];
    }
    return block;
}

SaveHost::SaveHost(const Picture& picture, bool bottomUp, bool withStamp)
    : picture_(picture), bottomUp_(bottomUp), withStamp_(withStamp) {
    index_ = static_cast<uint32_t>(Hosts().size());
    Hosts().push_back(this);
    paletteBlock_ = PreparedPaletteBlock(picture.palette);
    uint8_t entries[256 * 4];
    std::memcpy(entries, paletteBlock_.data() + kPreparedPaletteEntriesOffset, sizeof(entries));
    // The kernel palette gets 0 in the fourth byte, while paletteBlock_ keeps the filler there.
    for (int i = 0; i < 256; ++i) entries[4 * i + 3] = 0;
    const uint32_t palette = KernelCreatePalette(entries, 256);

    // The source is a kernel bitmap in the host's own row order: the module may resize it.
    KernelInitBitmap(&source_, picture.width, picture.height, 8);
    KernelAllocBitmap(&source_, 1);
    for (int32_t r = 0; r < picture.height; ++r) {
        const int32_t line = bottomUp ? picture.height - 1 - r : r;
        KernelPutRow(&source_, &picture_.pixels[static_cast<size_t>(line) * picture.width], r,
                     picture.width);
    }
    source_.palette = palette;
    source_.rowOrder = bottomUp ? ROW_ORDER_BOTTOM_UP : 0;
    if (withStamp) {
        KernelInitBitmap(&stamp_, picture.width, picture.height, 8);
        KernelAllocBitmap(&stamp_, 1);
        // The stamp source is stored the same way up as the page.
        for (int32_t r = 0; r < picture.height; ++r) {
            const int32_t line = bottomUp ? picture.height - 1 - r : r;
            KernelPutRow(&stamp_, &picture_.pixels[static_cast<size_t>(line) * picture.width], r,
                         picture.width);
        }
        stamp_.palette = palette;
        stamp_.rowOrder = source_.rowOrder;
    }
}

// The slot is set to null, not erased: erasing would shift later hosts to other indices while
// their requests still carry the old ones.
SaveHost::~SaveHost() {
    KernelFreeBitmap(&source_);
    KernelFreeBitmap(&stamp_);
    Hosts()[index_] = nullptr;
}

// Refills the one request_ the host owns, so a pointer from an earlier call shows the new values.
// The answers a test has set, such as prepareResult and failRowCall, are kept.
SaveRequest* SaveHost::Request(const std::string& path, int32_t pageNumber, uint32_t saveFlags,
                               uint32_t flags) {
    // fileName points into path_, so the name holds until the next Request or the host's end.
    path_ = path;
    std::memset(&request_, 0, sizeof(request_));
    request_.fileName = path_.c_str();
    request_.bitmap = &source_;
    request_.bitsPerPixel = 8;
    request_.format = FORMAT_FLC;
    request_.flags = flags;
    request_.callbackValue1 = index_;
    request_.callbackValue2 = kCallbackValue2;
    request_.saveFlags = saveFlags;
    request_.pageNumber = pageNumber;
    request_.prepareCallback = PrepareTrampoline;
    request_.cleanupCallback = CleanupTrampoline;
    request_.rowCallback = RowTrampoline;
    request_.stampSource = withStamp_ ? &stamp_ : nullptr;
    prepareCalls = 0;
    cleanupCalls = 0;
    prepareMismatches = 0;
    cleanupMismatches = 0;
    // With the slots cleared, a cleanup without a prepare in this save counts as a mismatch unless
    // it passes null addresses.
    preparedPictureSlot_ = nullptr;
    wordSlot_ = nullptr;
    preparedPaletteSlot_ = nullptr;
    rowIndices.clear();
    rowFlags.clear();
    return &request_;
}

int32_t SaveHost::Save(const std::string& path, int32_t pageNumber, uint32_t saveFlags,
                       uint32_t flags) {
    return fltSave(Request(path, pageNumber, saveFlags, flags));
}

int32_t SaveHost::OnPrepare(BitmapRecord* source, BitmapRecord** picture, int32_t bitsPerPixel,
                            uint32_t* flags, uint32_t* word, int32_t one, uint32_t value2,
                            uint8_t** palette) {
    ++prepareCalls;
    if (source != &source_ || bitsPerPixel != 8 || flags != FlagsSlot() || one != 1 ||
        value2 != kCallbackValue2 || picture == nullptr || word == nullptr || palette == nullptr) {
        ++prepareMismatches;
    }
    // Kept before the failure return below, so a cleanup after a failed prepare can still be
    // checked for the same addresses.
    preparedPictureSlot_ = picture;
    wordSlot_ = word;
    preparedPaletteSlot_ = palette;
    // Written even when prepare is to fail, since CleanupTrampoline finds the host only through
    // this word.
    std::memcpy(word, &index_, sizeof(index_));
    if (prepareResult < 1) return prepareResult;
    std::memset(&prepared_, 0, sizeof(prepared_));
    prepared_.width = picture_.width;
    prepared_.height = picture_.height;
    *picture = &prepared_;
    *palette = paletteBlock_.data();
    return prepareResult;
}

void SaveHost::OnCleanup(BitmapRecord* source, BitmapRecord** picture, uint32_t* flags,
                         uint32_t* word, uint8_t** palette) {
    ++cleanupCalls;
    const bool prepared = prepareResult >= 1;
    const bool samePlaces = source == &source_ && flags == FlagsSlot() &&
                            picture == preparedPictureSlot_ && word == wordSlot_ &&
                            palette == preparedPaletteSlot_;
    // The values are compared only if prepare succeeded, as a failing prepare sets neither.
    if (!samePlaces || (prepared && (*picture != &prepared_ || *palette != paletteBlock_.data()))) {
        ++cleanupMismatches;
    }
}

int32_t SaveHost::OnRow(BitmapRecord* picture, uint8_t* row, int32_t rowIndex, uint32_t flags) {
    const int32_t call = static_cast<int32_t>(rowIndices.size());
    rowIndices.push_back(rowIndex);
    rowFlags.push_back(flags);
    // The failing call is already logged, so rowIndices includes it. The default -1 matches no
    // call.
    if (call == failRowCall) return rowFailure;
    if (picture != &prepared_ || rowIndex < 0 || rowIndex >= picture_.height) return -99;
    const int32_t line = bottomUp_ ? picture_.height - 1 - rowIndex : rowIndex;
    std::memcpy(row, &picture_.pixels[static_cast<size_t>(line) * picture_.width], picture_.width);
    return 1;
}

}  // namespace flictest
