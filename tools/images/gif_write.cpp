#include "tools/images/gif_write.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/images/image.h"

namespace {

constexpr size_t kGifMostColours = 256;  // entries a GIF colour table holds at most
constexpr int kColourResolution = 8;
constexpr uint16_t kShortestDelay = 2;  // hundredths; browsers play shorter ones as 10

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// The smallest table size giflib accepts for `count` entries, as bits: 2 entries at least.
int TableBits(size_t count) {
    int bits = 1;
    while ((size_t{1} << bits) < count) ++bits;
    return bits;
}

// A colour table of 2^bits entries: `colours` first, black after them.
ColourMap MakeMap(const std::vector<uint32_t>& colours, int bits) {
    std::vector<GifColorType> entries(size_t{1} << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size() && i < entries.size(); ++i) {
        const uint32_t c = colours[i] == kGifClear ? 0 : colours[i];
        entries[i] = GifColorType{static_cast<GifByteType>(c >> 16),
                                  static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
    }
    return ColourMap(GifMakeMapObject(1 << bits, entries.data()));
}

// The colour of each palette index, kGifClear for `clearIndex`.
void ColourLookup(const std::vector<uint8_t>& paletteRgb, int clearIndex, uint32_t* lookup) {
    for (int i = 0; i < kPageColours; ++i) {
        lookup[i] = i == clearIndex
                        ? kGifClear
                        : uint32_t{paletteRgb[3 * i]} << 16 | uint32_t{paletteRgb[3 * i + 1]} << 8 |
                              paletteRgb[3 * i + 2];
    }
}

// The page as colours, so that pages of different palettes compare pixel by pixel.
void PageColours(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                 int clearIndex, std::vector<uint32_t>* colours) {
    uint32_t lookup[kPageColours];
    ColourLookup(paletteRgb, clearIndex, lookup);
    colours->resize(pixels.size());
    uint32_t* to = colours->data();
    for (size_t i = 0; i < pixels.size(); ++i) to[i] = lookup[pixels[i]];
}

struct Rect {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
};

Rect Union(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const uint32_t left = std::min(a.left, b.left);
    const uint32_t top = std::min(a.top, b.top);
    const uint32_t right = std::max(a.left + a.width, b.left + b.width);
    const uint32_t bottom = std::max(a.top + a.height, b.top + b.height);
    return Rect{left, top, right - left, bottom - top};
}

// The smallest rectangle in which `a` and `b` (width x height colours) differ; empty when
// they are equal. Rows that are equal are passed over whole.
Rect ChangedRect(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width,
                 uint32_t height) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        if (std::memcmp(&a[row], &b[row], sizeof(uint32_t) * width) == 0) continue;
        top = std::min(top, y);
        bottom = y + 1;
        uint32_t x = 0;
        while (a[row + x] == b[row + x]) ++x;
        left = std::min(left, x);
        uint32_t end = width;
        while (a[row + end - 1] == b[row + end - 1]) --end;
        right = std::max(right, end);
    }
    if (left >= right) return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

// The smallest rectangle of the pixels that `page` shows and `next` clears.
Rect ClearedRect(const std::vector<uint32_t>& page, const std::vector<uint32_t>& next,
                 uint32_t width, uint32_t height) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (page[row + x] == kGifClear || next[row + x] != kGifClear) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

// How the pixels the screen already shows are stored.
enum class Unchanged {
    kOpaque,        // as their colour: no transparent index unless the page has clear pixels
    kClear,         // as the transparent index
    kLongestRuns,   // as whichever of the two continues the run before them
    kLongestCodes,  // as whichever of the two continues the compressor's current string
};

// Follows the compressor's string table over the frame's pixels in the order it reads them,
// and gives each pixel the screen already shows the symbol (its colour or the transparent
// index) that lets the current string grow, so that fewer, longer codes are written.
class StringTable {
  public:
    explicit StringTable(int bits) : capacity_(kMaxCodes - (size_t{1} << bits) - 2) {}

    // The symbol to store: `want`, or for a free pixel (`free` true) `want` or kGifClear.
    uint32_t Next(uint32_t want, bool free) {
        if (!started_) {
            started_ = true;
            current_ = free ? kGifClear : want;
            return current_;
        }
        if (Extends(want)) return want;
        if (free && Extends(kGifClear)) return kGifClear;
        // The string ends here: it is written, and it with this symbol becomes a new entry.
        const uint32_t symbol = free ? kGifClear : want;
        if (table_.size() >= capacity_) table_.clear();  // the compressor starts again
        table_.emplace(Key(current_, symbol), kFirstString + table_.size());
        current_ = symbol;
        return symbol;
    }

  private:
    static constexpr size_t kMaxCodes = 4096;
    static constexpr uint64_t kFirstString = uint64_t{1} << 25;  // above every symbol
    static uint64_t Key(uint64_t string, uint32_t symbol) { return string << 26 | symbol; }

    bool Extends(uint32_t symbol) {
        const auto found = table_.find(Key(current_, symbol));
        if (found == table_.end()) return false;
        current_ = found->second;
        return true;
    }

    size_t capacity_;
    std::unordered_map<uint64_t, uint64_t> table_;
    uint64_t current_ = 0;
    bool started_ = false;
};

// One way of storing a frame: its indices, the table they index and what it costs.
struct FrameChoice {
    std::vector<uint8_t> indices;  // rect.width x rect.height
    std::vector<uint32_t> localColours;
    bool local = false;
    int bits = 1;      // of the table
    int codeBits = 1;  // of the indices: the compressor's codes start one wider
    int clear = NO_TRANSPARENT_COLOR;
    size_t cost = SIZE_MAX;  // compressed bytes, and the local table's
};

int AppendToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The bytes giflib compresses the frame's indices to (image descriptor and trailer included,
// which every choice pays alike). SIZE_MAX when giflib fails.
size_t CompressedSize(const Rect& rect, const FrameChoice& choice) {
    std::vector<uint8_t> bytes;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToBuffer, &code);
    if (gif == nullptr) return SIZE_MAX;
    ColourMap map(GifMakeMapObject(1 << choice.codeBits, nullptr));
    bool ok =
        map && EGifPutScreenDesc(gif, static_cast<int>(rect.width), static_cast<int>(rect.height),
                                 kColourResolution, 0, nullptr) == GIF_OK;
    const size_t start = bytes.size();
    ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(rect.width),
                                static_cast<int>(rect.height), false, map.get()) == GIF_OK;
    std::vector<GifPixelType> row(rect.width);
    for (uint32_t y = 0; ok && y < rect.height; ++y) {
        const uint8_t* from = choice.indices.data() + static_cast<size_t>(y) * rect.width;
        row.assign(from, from + rect.width);
        ok = EGifPutLine(gif, row.data(), static_cast<int>(rect.width)) == GIF_OK;
    }
    if (EGifCloseFile(gif, &code) != GIF_OK || !ok) return SIZE_MAX;
    return bytes.size() - start - (size_t{3} << choice.codeBits);
}

// The frame stored the `unchanged` way, in the global table when it holds every colour needed
// (and a spare entry for the transparent index, when one is needed), else in a local table of
// just those colours. False when neither can hold them.
bool MakeChoice(const std::vector<uint32_t>& page, const std::vector<uint32_t>& screen,
                uint32_t width, const Rect& rect, Unchanged unchanged,
                const std::vector<uint32_t>& global, int globalBits,
                const std::unordered_map<uint32_t, uint8_t>& globalIndex, FrameChoice* out) {
    // First the symbols: a colour, or kGifClear for the transparent index.
    std::vector<uint32_t> symbols;
    symbols.reserve(static_cast<size_t>(rect.width) * rect.height);
    std::unordered_map<uint32_t, uint8_t> needed;
    bool clearNeeded = false;
    StringTable strings(globalBits);
    for (uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        uint32_t before = kGifClear;
        for (uint32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const uint32_t want = page[row + x];
            uint32_t symbol = want;
            if (want != kGifClear && want == screen[row + x]) {
                if (unchanged == Unchanged::kClear) symbol = kGifClear;
                if (unchanged == Unchanged::kLongestRuns && before != want) symbol = kGifClear;
            }
            if (unchanged == Unchanged::kLongestCodes) {
                symbol = strings.Next(want, want != kGifClear && want == screen[row + x]);
            }
            if (symbol == kGifClear) {
                clearNeeded = true;
            } else {
                needed.emplace(symbol, 0);
            }
            symbols.push_back(symbol);
            before = symbol;
        }
    }
    FrameChoice choice;
    bool inGlobal = true;
    for (const auto& [colour, unused] : needed) {
        if (globalIndex.find(colour) == globalIndex.end()) {
            inGlobal = false;
            break;
        }
    }
    std::unordered_map<uint32_t, uint8_t> index;
    if (inGlobal && clearNeeded) {
        // The transparent index is an entry this frame does not draw with.
        for (size_t i = 0; i < (size_t{1} << globalBits); ++i) {
            if (i >= global.size() || needed.find(global[i]) == needed.end()) {
                choice.clear = static_cast<int>(i);
                break;
            }
        }
        inGlobal = choice.clear != NO_TRANSPARENT_COLOR;
    }
    if (inGlobal) {
        choice.bits = globalBits;
        for (const auto& entry : needed) index[entry.first] = globalIndex.at(entry.first);
    } else {
        const size_t entries = needed.size() + (clearNeeded ? 1 : 0);
        if (entries > kGifMostColours) return false;
        choice.local = true;
        for (const auto& entry : needed) choice.localColours.push_back(entry.first);
        std::sort(choice.localColours.begin(), choice.localColours.end());
        for (size_t i = 0; i < choice.localColours.size(); ++i) {
            index[choice.localColours[i]] = static_cast<uint8_t>(i);
        }
        if (clearNeeded) choice.clear = static_cast<int>(choice.localColours.size());
        choice.bits = TableBits(entries);
    }
    choice.indices.resize(symbols.size());
    uint8_t highest = 0;
    uint32_t lastSymbol = kGifClear;
    uint8_t lastIndex = static_cast<uint8_t>(choice.clear);
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] != lastSymbol) {
            lastSymbol = symbols[i];
            lastIndex =
                lastSymbol == kGifClear ? static_cast<uint8_t>(choice.clear) : index.at(lastSymbol);
        }
        choice.indices[i] = lastIndex;
        highest = std::max(highest, lastIndex);
    }
    choice.codeBits = TableBits(size_t{highest} + 1);
    choice.cost = CompressedSize(rect, choice);
    if (choice.cost == SIZE_MAX) return false;
    if (choice.local) choice.cost += size_t{3} << choice.bits;
    *out = std::move(choice);
    return true;
}

}  // namespace

GifColourSet::PageCount GifColourSet::Count(const std::vector<uint8_t>& pixels,
                                            const std::vector<uint8_t>& paletteRgb,
                                            const std::vector<uint8_t>* previousPixels,
                                            const std::vector<uint8_t>* previousPaletteRgb,
                                            int clearIndex) {
    PageCount count;
    count.first = previousPixels == nullptr;
    // Pixel by pixel through the two palettes: no page of colours is made, as nothing keeps it.
    uint32_t colour[kPageColours];
    uint32_t before[kPageColours];
    ColourLookup(paletteRgb, clearIndex, colour);
    if (!count.first) ColourLookup(*previousPaletteRgb, clearIndex, before);
    const uint8_t* previous = count.first ? nullptr : previousPixels->data();
    uint32_t last = kGifClear;
    uint64_t run = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t c = colour[pixels[i]];
        if (c == kGifClear || (previous != nullptr && c == before[previous[i]])) continue;
        // Counted a run at a time: most changed pixels continue the colour before them.
        if (c != last) {
            if (run != 0) count.changed[last] += run;
            last = c;
            run = 0;
        }
        ++run;
    }
    if (run != 0) count.changed[last] += run;
    return count;
}

void GifColourSet::Add(const PageCount& count) {
    for (const auto& [colour, pixels] : count.changed) {
        if (count.first) {
            first_[colour].frames = 1;
            first_[colour].pixels = pixels;
        }
        if (tooMany_) continue;
        Use& use = all_[colour];
        ++use.frames;
        use.pixels += pixels;
        tooMany_ = all_.size() > kGifMostColours;
    }
}

void GifColourSet::Add(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                       int clearIndex) {
    Add(Count(pixels, paletteRgb, added_ ? &previousPixels_ : nullptr,
              added_ ? &previousPalette_ : nullptr, clearIndex));
    previousPixels_ = pixels;
    previousPalette_ = paletteRgb;
    added_ = true;
}

std::vector<uint32_t> GifColourSet::ByUse(const std::unordered_map<uint32_t, Use>& uses) {
    std::vector<std::pair<uint32_t, Use>> sorted(uses.begin(), uses.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.second.frames != b.second.frames) return a.second.frames > b.second.frames;
        if (a.second.pixels != b.second.pixels) return a.second.pixels > b.second.pixels;
        return a.first < b.first;
    });
    std::vector<uint32_t> colours;
    for (const auto& entry : sorted) colours.push_back(entry.first);
    return colours;
}

std::vector<uint32_t> GifColourSet::GlobalColours() const {
    return ByUse(tooMany_ ? first_ : all_);
}

GifWriter::~GifWriter() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    if (file_ != nullptr) std::fclose(file_);
}

int GifWriter::Output(GifFileType* gif, const uint8_t* data, int length) {
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(length), writer->file_));
}

bool GifWriter::Fail(const char* what, std::string* error) {
    const int code = gif_ != nullptr ? gif_->Error : 0;
    const char* words = GifErrorString(code);
    *error = std::string(what) + ": " + (words != nullptr ? words : "giflib error");
    return false;
}

bool GifWriter::Open(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint32_t>& globalColours, int64_t plays,
                     std::string* error) {
    if (!staged_.Begin(path, error)) return false;
    // giflib writes through Output into a file of ours, so that frames encoded elsewhere go
    // into the same file between its calls.
    file_ = std::fopen(staged_.path().c_str(), "wb");
    if (file_ == nullptr) {
        *error = "cannot create the GIF";
        return false;
    }
    int code = 0;
    gif_ = EGifOpen(this, Output, &code);
    if (gif_ == nullptr) {
        const char* words = GifErrorString(code);
        *error = std::string("cannot create the GIF: ") + (words != nullptr ? words : "");
        return false;
    }
    width_ = width;
    height_ = height;
    global_ = globalColours;
    globalBits_ = TableBits(global_.size());
    globalIndex_.clear();
    for (size_t i = 0; i < global_.size(); ++i) {
        globalIndex_.emplace(global_[i], static_cast<uint8_t>(i));
    }
    screen_.assign(static_cast<size_t>(width) * height, kGifClear);
    EGifSetGifVersion(gif_, true);
    ColourMap map = MakeMap(global_, globalBits_);
    if (!map) return Fail("out of memory", error);
    if (EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height),
                          kColourResolution, 0, map.get()) != GIF_OK) {
        return Fail("cannot write the GIF screen", error);
    }
    if (plays == 1) return true;
    // The application extension browsers read: repeat count after the first showing, 0 for
    // ever.
    const int64_t repeats = plays == 0 ? 0 : plays - 1;
    const uint8_t loop[3] = {1, static_cast<uint8_t>(repeats & 0xFF),
                             static_cast<uint8_t>((repeats >> 8) & 0xFF)};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, sizeof(loop), loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        return Fail("cannot write the GIF loop extension", error);
    }
    return true;
}

bool GifWriter::AddPage(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                        int clearIndex, uint32_t endHundredths, std::string* error) {
    GifFrameJob job;
    bool ready = false;
    Plan(pixels, paletteRgb, clearIndex, endHundredths, &job, &ready);
    return !ready || WriteFrame(Encode(job), error);
}

bool GifWriter::Finish(std::string* error) {
    GifFrameJob job;
    bool ready = false;
    PlanLast(&job, &ready);
    if (ready && !WriteFrame(Encode(job), error)) return false;
    return Close(error);
}

void GifWriter::Plan(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                     int clearIndex, uint32_t endHundredths, GifFrameJob* job, bool* ready) {
    *ready = false;
    PageColours(pixels, paletteRgb, clearIndex, &incoming_);
    clearing_ = clearIndex != kNoClearIndex;
    if (hasPending_ && incoming_ == pending_) {
        pendingEnd_ = endHundredths;
        return;
    }
    if (hasPending_) {
        PlanPending(&incoming_, job);
        *ready = true;
    }
    std::swap(pending_, incoming_);
    pendingEnd_ = endHundredths;
    hasPending_ = true;
}

void GifWriter::PlanLast(GifFrameJob* job, bool* ready) {
    *ready = hasPending_;
    if (hasPending_) PlanPending(nullptr, job);
    hasPending_ = false;
}

void GifWriter::PlanPending(const std::vector<uint32_t>* next, GifFrameJob* job) {
    const std::vector<uint32_t>& page = pending_;
    // The first frame covers the screen; the others what differs from it.
    Rect rect =
        planned_ == 0 ? Rect{0, 0, width_, height_} : ChangedRect(page, screen_, width_, height_);
    // Pixels that the next page clears can only be cleared by clearing this frame's rectangle
    // when the next is drawn; then the rectangle must hold them.
    int disposal = DISPOSE_DO_NOT;
    if (next != nullptr && clearing_) {
        const Rect cleared = ClearedRect(page, *next, width_, height_);
        if (!cleared.empty()) {
            disposal = DISPOSE_BACKGROUND;
            rect = Union(rect, cleared);
        }
    }
    if (rect.empty()) rect = Rect{0, 0, 1, 1};  // a GIF frame cannot be empty

    job->left = rect.left;
    job->top = rect.top;
    job->width = rect.width;
    job->height = rect.height;
    job->disposal = disposal;
    job->endHundredths = pendingEnd_;
    // Row by row onto empty vectors, so that nothing is cleared first only to be written.
    const size_t area = static_cast<size_t>(rect.width) * rect.height;
    job->page.clear();
    job->screen.clear();
    job->page.reserve(area);
    job->screen.reserve(area);
    for (uint32_t y = 0; y < rect.height; ++y) {
        const auto from =
            static_cast<std::ptrdiff_t>(static_cast<size_t>(rect.top + y) * width_ + rect.left);
        job->page.insert(job->page.end(), page.begin() + from, page.begin() + from + rect.width);
        job->screen.insert(job->screen.end(), screen_.begin() + from,
                           screen_.begin() + from + rect.width);
    }
    ++planned_;
    screen_ = page;
    if (disposal == DISPOSE_BACKGROUND) {
        for (uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
            std::fill_n(screen_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + rect.left,
                        rect.width, kGifClear);
        }
    }
}

GifFrameBytes GifWriter::Encode(const GifFrameJob& job) const {
    GifFrameBytes frame;
    frame.disposal = job.disposal;
    frame.endHundredths = job.endHundredths;
    const Rect whole{0, 0, job.width, job.height};
    FrameChoice best;
    for (const Unchanged way : {Unchanged::kOpaque, Unchanged::kClear, Unchanged::kLongestRuns,
                                Unchanged::kLongestCodes}) {
        FrameChoice choice;
        if (!MakeChoice(job.page, job.screen, job.width, whole, way, global_, globalBits_,
                        globalIndex_, &choice)) {
            continue;
        }
        if (choice.cost < best.cost) best = std::move(choice);
    }
    if (best.cost == SIZE_MAX) {
        frame.error = "cannot compress a frame";
        return frame;
    }
    frame.clear = best.clear;
    frame.local = best.local;
    // The frame as giflib writes it into a GIF of its own of the same screen, taken from behind
    // the screen's descriptor. giflib starts the codes one bit wider than the table the frame
    // uses; a frame that uses only the first entries of the global table may start them
    // narrower, which readers follow from the code size the frame gives: the stand-in screen
    // table has just that many entries.
    int code = 0;
    GifFileType* gif = EGifOpen(&frame.bytes, AppendToBuffer, &code);
    if (gif == nullptr) {
        frame.error = "out of memory";
        return frame;
    }
    ColourMap screenMap(best.local ? nullptr : GifMakeMapObject(1 << best.codeBits, nullptr));
    ColourMap local(best.local ? MakeMap(best.localColours, best.bits).release() : nullptr);
    bool ok = (best.local ? local != nullptr : screenMap != nullptr) &&
              EGifPutScreenDesc(gif, static_cast<int>(width_), static_cast<int>(height_),
                                kColourResolution, 0, screenMap.get()) == GIF_OK;
    const size_t start = frame.bytes.size();
    ok = ok && EGifPutImageDesc(gif, static_cast<int>(job.left), static_cast<int>(job.top),
                                static_cast<int>(job.width), static_cast<int>(job.height), false,
                                local.get()) == GIF_OK;
    std::vector<GifPixelType> row(job.width);
    for (uint32_t y = 0; ok && y < job.height; ++y) {
        const uint8_t* from = best.indices.data() + static_cast<size_t>(y) * job.width;
        row.assign(from, from + job.width);
        ok = EGifPutLine(gif, row.data(), static_cast<int>(job.width)) == GIF_OK;
    }
    const size_t end = frame.bytes.size();  // the file's trailer comes after
    if (EGifCloseFile(gif, &code) != GIF_OK || !ok) {
        frame.bytes.clear();
        frame.error = "cannot write a frame";
        return frame;
    }
    frame.bytes.resize(end);
    frame.bytes.erase(frame.bytes.begin(),
                      frame.bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return frame;
}

bool GifWriter::WriteFrame(const GifFrameBytes& frame, std::string* error) {
    if (!frame.error.empty()) {
        *error = frame.error;
        return false;
    }
    const uint32_t delay = std::max<uint32_t>(
        kShortestDelay, frame.endHundredths > written_ ? frame.endHundredths - written_ : 0);
    written_ += delay;
    delays_.push_back(static_cast<uint16_t>(std::min<uint32_t>(delay, UINT16_MAX)));
    GraphicsControlBlock control{};
    control.DisposalMode = frame.disposal;
    control.UserInputFlag = false;
    control.DelayTime = delays_.back();
    control.TransparentColor = frame.clear;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
        return Fail("cannot write a frame's delay", error);
    }
    if (std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), file_) != frame.bytes.size()) {
        *error = "cannot write a frame";
        return false;
    }
    if (frame.local) ++localTables_;
    ++frames_;
    return true;
}

bool GifWriter::Close(std::string* error) {
    int code = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    const bool fileClosed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (closed != GIF_OK) {
        const char* words = GifErrorString(code);
        *error = std::string("cannot finish the GIF: ") + (words != nullptr ? words : "");
        return false;
    }
    if (!fileClosed) {
        *error = "cannot finish the GIF: the file could not be written";
        return false;
    }
    return staged_.Commit(error, StagedFile::Flush::kNone);
}
