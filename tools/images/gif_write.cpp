#include "tools/images/gif_write.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tools/images/gif_compress.h"
#include "tools/images/image.h"

namespace {

constexpr size_t kGifMostColours = 256;  // entries a GIF colour table holds at most
constexpr int kColourResolution = 8;
// A frame's rectangle of the screen goes with it, as colours, up to 4 MB; a larger frame is
// compared with the screen where it is planned.
constexpr size_t kScreenCopyPixels = size_t{1} << 20;
constexpr uint16_t kShortestDelay = 2;     // hundredths; browsers play shorter ones as 10
constexpr uint8_t kImageSeparator = 0x2C;  // begins an image descriptor
constexpr uint8_t kLocalTableFlag = 0x80;  // the descriptor's flag for a local colour table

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

using ColourTable = std::array<uint32_t, kPageColours>;

// The colour of each palette index, kGifClear for `clearIndex`.
void ColourLookup(const std::vector<uint8_t>& paletteRgb, int clearIndex, ColourTable* lookup) {
    for (int i = 0; i < kPageColours; ++i) {
        (*lookup)[static_cast<size_t>(i)] =
            i == clearIndex ? kGifClear
                            : uint32_t{paletteRgb[3 * i]} << 16 |
                                  uint32_t{paletteRgb[3 * i + 1]} << 8 | paletteRgb[3 * i + 2];
    }
}

// One row of indices as colours.
void RowColours(const uint8_t* pixels, const ColourTable& lookup, uint32_t width, uint32_t* to) {
    for (uint32_t x = 0; x < width; ++x) to[x] = lookup[pixels[x]];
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

// The smallest rectangle in which `page` (width x height indices into `colours`) differs from
// `screen` (as many colours); empty when they are equal. Only the rows flagged in `rows` can
// differ; the others are passed over.
Rect ChangedRect(const uint8_t* page, const ColourTable& colours,
                 const std::vector<uint32_t>& screen, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rows) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        if (rows[y] == 0) continue;
        const size_t at = static_cast<size_t>(y) * width;
        const uint8_t* a = page + at;
        const uint32_t* b = &screen[at];
        uint32_t x = 0;
        while (x < width && colours[a[x]] == b[x]) ++x;
        if (x == width) continue;
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, x);
        uint32_t end = width;
        while (colours[a[end - 1]] == b[end - 1]) --end;
        right = std::max(right, end);
    }
    if (left >= right) return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

// The smallest rectangle of the pixels that `page` shows and `next` clears (each width x height
// indices into its own colours), in the rows flagged in `rows` (where the two differ).
Rect ClearedRect(const uint8_t* page, const ColourTable& pageColours, const uint8_t* next,
                 const ColourTable& nextColours, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rows) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        if (rows[y] == 0) continue;
        const size_t row = static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (pageColours[page[row + x]] == kGifClear ||
                nextColours[next[row + x]] != kGifClear) {
                continue;
            }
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
constexpr Unchanged kWays[] = {Unchanged::kOpaque, Unchanged::kClear, Unchanged::kLongestRuns,
                               Unchanged::kLongestCodes};

// A frame's pixels are stored as symbols: one for each distinct colour of the page's palette,
// numbered from 0, and kClearSymbol for the transparent index.
using Symbol = uint16_t;
constexpr Symbol kClearSymbol = kPageColours;
constexpr size_t kSymbols = kPageColours + 1;

// Follows the compressor's string table over the frame's pixels in the order it reads them,
// and gives each pixel the screen already shows the symbol (its colour or the transparent
// index) that lets the current string grow, so that fewer, longer codes are written. The table
// is an open-addressed hash of (string, symbol) keys, as the compressor's own, kept between
// frames and emptied by a generation count.
class StringTable {
  public:
    void Start(int bits) {
        capacity_ = kMaxCodes - (size_t{1} << bits) - 2;
        Empty();
        started_ = false;
    }

    // The symbol to store: `want`, or for a free pixel (`free` true) `want` or kClearSymbol.
    Symbol Next(Symbol want, bool free) {
        if (!started_) {
            started_ = true;
            current_ = free ? kClearSymbol : want;
            return static_cast<Symbol>(current_);
        }
        if (Extends(want)) return want;
        if (free && Extends(kClearSymbol)) return kClearSymbol;
        // The string ends here: it is written, and it with this symbol becomes a new entry.
        const Symbol symbol = free ? kClearSymbol : want;
        if (entries_ >= capacity_) Empty();  // the compressor starts again
        Insert(Key(current_, symbol), static_cast<uint32_t>(kSymbols + entries_));
        ++entries_;
        current_ = symbol;
        return symbol;
    }

  private:
    static constexpr size_t kMaxCodes = 4096;
    static constexpr size_t kSlots = 16384;  // a power of two, at most a quarter full
    static uint32_t Key(uint32_t string, Symbol symbol) { return string << 9 | symbol; }
    static size_t Slot(uint32_t key) { return (key * 2654435761u) >> 18 & (kSlots - 1); }

    void Empty() {
        entries_ = 0;
        if (++generation_ == 0) {  // the stamps wrapped: every slot is emptied for real
            std::fill(std::begin(stamps_), std::end(stamps_), 0u);
            generation_ = 1;
        }
    }
    bool Extends(Symbol symbol) {
        const uint32_t key = Key(current_, symbol);
        for (size_t s = Slot(key);; s = (s + 1) & (kSlots - 1)) {
            if (stamps_[s] != generation_) return false;
            if (keys_[s] == key) {
                current_ = values_[s];
                return true;
            }
        }
    }
    void Insert(uint32_t key, uint32_t value) {
        size_t s = Slot(key);
        while (stamps_[s] == generation_) s = (s + 1) & (kSlots - 1);
        stamps_[s] = generation_;
        keys_[s] = key;
        values_[s] = value;
    }

    size_t capacity_ = 0;
    size_t entries_ = 0;
    uint32_t current_ = 0;
    bool started_ = false;
    uint32_t generation_ = 0;
    uint32_t stamps_[kSlots] = {};
    uint32_t keys_[kSlots] = {};
    uint32_t values_[kSlots] = {};
};

// One way of storing a frame: the table its indices point into, and the frame as it goes into
// the file (image descriptor, local table, compressed indices). Its size is what the way costs.
struct FrameChoice {
    std::vector<uint8_t> bytes;
    bool local = false;
    int clear = NO_TRANSPARENT_COLOR;
    bool made = false;
};

// What the trials of one frame share, kept per thread from frame to frame.
struct FrameScratch {
    std::vector<Symbol> want;   // each pixel's own symbol
    std::vector<uint8_t> free;  // 1 where the screen already shows the pixel's colour
    std::vector<Symbol> symbols[std::size(kWays)];
    std::vector<uint8_t> indices;
    StringTable strings;
    GifCompressor compressor;
    FrameChoice best;
    FrameChoice trial;
};

// The frame's pixels as symbols the `unchanged` way, another than kOpaque (whose symbols are
// the pixels' own), with the symbols used flagged in `needed`. `free` is 1 where the screen
// already shows the pixel's colour.
void ChooseSymbols(const FrameScratch& s, const uint8_t* free, uint32_t width, Unchanged unchanged,
                   int globalBits, StringTable* strings, std::vector<Symbol>* out, bool* needed) {
    const size_t area = s.want.size();
    out->resize(area);
    Symbol* to = out->data();
    const Symbol* want = s.want.data();
    switch (unchanged) {
        case Unchanged::kOpaque:
            break;
        case Unchanged::kClear:
            for (size_t i = 0; i < area; ++i) {
                to[i] = free[i] != 0 ? kClearSymbol : want[i];
                needed[to[i]] = true;
            }
            break;
        case Unchanged::kLongestRuns:
            for (size_t row = 0; row < area; row += width) {
                Symbol before = kClearSymbol;
                for (size_t i = row; i < row + width; ++i) {
                    to[i] = free[i] != 0 && before != want[i] ? kClearSymbol : want[i];
                    before = to[i];
                    needed[to[i]] = true;
                }
            }
            break;
        case Unchanged::kLongestCodes:
            strings->Start(globalBits);
            for (size_t i = 0; i < area; ++i) {
                to[i] = strings->Next(want[i], free[i] != 0);
                needed[to[i]] = true;
            }
            break;
    }
}

// The colours of a frame and their places in the global table, for the trials to share.
struct FramePalette {
    uint32_t colour[kSymbols] = {};  // of each symbol but kClearSymbol
    int global[kSymbols] = {};       // its global entry, -1 when the global table lacks it
    size_t count = 0;                // symbols that are colours
};

}  // namespace

void GifColourSet::Add(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                       const std::vector<uint8_t>* changedRows, int clearIndex) {
    const bool first = !added_;
    ColourTable colour;
    ColourLookup(paletteRgb, clearIndex, &colour);
    // Rows whose indices did not change show the same colours while the palette's colours stay.
    const bool everyRow = first || changedRows == nullptr || colour != previousColours_ ||
                          previousPixels_.size() != pixels.size();
    const size_t width = changedRows == nullptr || changedRows->empty()
                             ? pixels.size()
                             : pixels.size() / changedRows->size();
    // Pixels are counted by palette index, then the indices of one colour are added together.
    uint64_t counts[kPageColours] = {};
    const uint8_t* now = pixels.data();
    const uint8_t* before = previousPixels_.data();
    for (size_t row = 0, y = 0; row < pixels.size(); row += width, ++y) {
        if (!everyRow && (*changedRows)[y] == 0) continue;
        const size_t end = std::min(row + width, pixels.size());
        for (size_t i = row; i < end; ++i) {
            const uint32_t c = colour[now[i]];
            if (c == kGifClear || (!first && c == previousColours_[before[i]])) continue;
            ++counts[now[i]];
        }
        if (!first) std::memcpy(previousPixels_.data() + row, now + row, end - row);
    }
    std::unordered_map<uint32_t, uint64_t> changed;
    for (int i = 0; i < kPageColours; ++i) {
        if (counts[i] != 0) changed[colour[static_cast<size_t>(i)]] += counts[i];
    }
    for (const auto& [c, count] : changed) {
        if (first) {
            first_[c].frames = 1;
            first_[c].pixels = count;
        }
        if (tooMany_) continue;
        Use& use = all_[c];
        ++use.frames;
        use.pixels += count;
        tooMany_ = all_.size() > kGifMostColours;
    }
    if (first || previousPixels_.size() != pixels.size()) previousPixels_ = pixels;
    previousColours_ = colour;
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
    const size_t area = static_cast<size_t>(width) * height;
    screen_.clear();
    screenCleared_.assign(height, 1);  // nothing is shown before the first frame
    pendingPixels_.assign(area, 0);
    pendingRows_.assign(height, 0);
    incomingRows_.assign(height, 0);
    hasPending_ = false;
    planned_ = 0;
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
                        const std::vector<uint8_t>* changedRows, int clearIndex,
                        uint32_t endHundredths, std::string* error) {
    GifFrameJob job;
    bool ready = false;
    Plan(pixels, paletteRgb, changedRows, clearIndex, endHundredths, &job, &ready);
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
                     const std::vector<uint8_t>* changedRows, int clearIndex,
                     uint32_t endHundredths, GifFrameJob* job, bool* ready) {
    *ready = false;
    ColourTable colours;
    ColourLookup(paletteRgb, clearIndex, &colours);
    clearing_ = clearIndex != kNoClearIndex;
    // Only the rows whose indices changed since the page given before can show other colours,
    // unless the palette's colours changed too.
    const bool samePalette = colours == pendingColours_;
    const bool everyRow =
        !hasPending_ || changedRows == nullptr || changedRows->size() != height_ || !samePalette;
    incomingRows_.assign(height_, 0);
    bool differs = !hasPending_;
    for (uint32_t y = 0; y < height_; ++y) {
        if (!everyRow && (*changedRows)[y] == 0) continue;
        if (!hasPending_) {
            incomingRows_[y] = 1;
            continue;
        }
        const size_t row = static_cast<size_t>(y) * width_;
        // The same indices in the same colours show the same.
        if (samePalette && std::memcmp(pixels.data() + row, &pendingPixels_[row], width_) == 0) {
            continue;
        }
        const uint8_t* now = pixels.data() + row;
        const uint8_t* before = &pendingPixels_[row];
        uint32_t x = 0;
        while (x < width_ && colours[now[x]] == pendingColours_[before[x]]) ++x;
        if (x < width_) {
            incomingRows_[y] = 1;
            differs = true;
        }
    }
    // A page that shows what the page before showed adds its time to that frame. Either way its
    // indices and colours become the ones the pending page is known by: they show the same.
    if (differs && hasPending_) {
        PlanPending(pixels.data(), colours, job);
        *ready = true;
    }
    for (uint32_t y = 0; y < height_; ++y) {
        if (everyRow || (*changedRows)[y] != 0) {
            const size_t row = static_cast<size_t>(y) * width_;
            std::memcpy(&pendingPixels_[row], pixels.data() + row, width_);
        }
    }
    pendingColours_ = colours;
    pendingEnd_ = endHundredths;
    if (differs) std::swap(pendingRows_, incomingRows_);
    hasPending_ = true;
}

void GifWriter::PlanLast(GifFrameJob* job, bool* ready) {
    *ready = hasPending_;
    if (hasPending_) PlanPending(nullptr, pendingColours_, job);
    hasPending_ = false;
}

void GifWriter::PlanPending(const uint8_t* next, const ColourTable& nextColours, GifFrameJob* job) {
    // Rows where the page can differ from the screen: those where it differs from the page
    // planned last, and those of the screen that frame's disposal cleared.
    for (uint32_t y = 0; y < height_; ++y) pendingRows_[y] |= screenCleared_[y];
    const uint8_t* page = pendingPixels_.data();
    // The first frame covers the screen; the others what differs from it.
    Rect rect = planned_ == 0
                    ? Rect{0, 0, width_, height_}
                    : ChangedRect(page, pendingColours_, screen_, width_, height_, pendingRows_);
    // Pixels that the next page clears can only be cleared by clearing this frame's rectangle
    // when the next is drawn; then the rectangle must hold them.
    int disposal = DISPOSE_DO_NOT;
    if (next != nullptr && clearing_) {
        const Rect cleared =
            ClearedRect(page, pendingColours_, next, nextColours, width_, height_, incomingRows_);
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
    job->colours = pendingColours_;
    const size_t area = static_cast<size_t>(rect.width) * rect.height;
    job->page.resize(area);
    for (uint32_t y = 0; y < rect.height; ++y) {
        const size_t from = static_cast<size_t>(rect.top + y) * width_ + rect.left;
        std::memcpy(&job->page[static_cast<size_t>(y) * rect.width], &page[from], rect.width);
    }
    // Where the screen already shows the page's colour, and then the screen shows the page:
    // outside the rectangle it shows it already. Before the first frame the screen shows
    // nothing, so none of its pixels is shown already; nothing is drawn after the last frame,
    // so the screen need not show it.
    // A frame up to kScreenCopyPixels takes its rectangle of the screen along, to be compared
    // where it is encoded, on another thread; a larger one only what the comparison gives, a
    // byte a pixel.
    const bool compare = planned_ > 0 && area > kScreenCopyPixels;
    const bool copy = planned_ > 0 && !compare;
    const bool draw = next != nullptr;
    job->free.resize(compare ? area : 0);
    job->screen.resize(copy ? area : 0);
    if (draw && screen_.empty()) screen_.assign(static_cast<size_t>(width_) * height_, kGifClear);
    bool anyFree = false;
    if (planned_ > 0 || draw) {
        const ColourTable& colours = pendingColours_;
        for (uint32_t y = 0; y < rect.height; ++y) {
            const size_t from = static_cast<size_t>(rect.top + y) * width_ + rect.left;
            const uint8_t* indices = &page[from];
            uint32_t* shown = &screen_[from];
            if (copy) {
                std::memcpy(&job->screen[static_cast<size_t>(y) * rect.width], shown,
                            sizeof(uint32_t) * rect.width);
            }
            if (compare) {
                uint8_t* free = job->free.data() + static_cast<size_t>(y) * rect.width;
                for (uint32_t x = 0; x < rect.width; ++x) {
                    const uint32_t colour = colours[indices[x]];
                    free[x] = colour == shown[x] && colour != kGifClear ? 1 : 0;
                    anyFree |= free[x] != 0;
                }
            }
            if (draw) RowColours(indices, colours, rect.width, shown);
        }
    }
    if (!anyFree) job->free.clear();
    ++planned_;
    if (!draw) return;
    std::fill(screenCleared_.begin(), screenCleared_.end(), 0);
    if (disposal == DISPOSE_BACKGROUND) {
        for (uint32_t y = rect.top; y < rect.top + rect.height; ++y) {
            std::fill_n(screen_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + rect.left,
                        rect.width, kGifClear);
            screenCleared_[y] = 1;
        }
    }
}

namespace {

// The frame's pixels stored as `symbols` (null: the page's own, `symbolOf` its indices): into
// the global table when it holds every colour
// they need (and a spare entry for the transparent index, when one is needed), else into a
// local table of just those colours, then compressed as the frame goes into the file. False
// when neither table can hold them.
bool MakeChoice(const GifFrameJob& job, const std::vector<Symbol>* symbols, const Symbol* symbolOf,
                const bool* needed, const FramePalette& palette, int globalBits, size_t globalSize,
                bool declareClear, std::vector<uint8_t>* indices, GifCompressor* compressor,
                FrameChoice* out) {
    // In an animation with clear pixels every frame declares a transparent index, whether it
    // draws with it or not: readers that compose the frames as pictures of their own (ffmpeg,
    // Pillow) take a frame without one as opaque, and fill a frame cleared before the next with
    // the background colour rather than clear it.
    const bool clearNeeded = needed[kClearSymbol] || declareClear;
    bool inGlobal = true;
    for (size_t s = 0; s < palette.count; ++s) {
        if (needed[s] && palette.global[s] < 0) inGlobal = false;
    }
    uint8_t index[kSymbols] = {};
    out->local = false;
    out->clear = NO_TRANSPARENT_COLOR;
    std::vector<uint32_t> localColours;
    int bits = globalBits;
    if (inGlobal) {
        if (clearNeeded) {
            // The transparent index is an entry this frame does not draw with.
            bool drawn[kGifMostColours] = {};
            for (size_t s = 0; s < palette.count; ++s) {
                if (needed[s]) drawn[palette.global[s]] = true;
            }
            for (size_t i = 0; i < (size_t{1} << globalBits); ++i) {
                if (i >= globalSize || !drawn[i]) {
                    out->clear = static_cast<int>(i);
                    break;
                }
            }
            inGlobal = out->clear != NO_TRANSPARENT_COLOR;
        }
        for (size_t s = 0; inGlobal && s < palette.count; ++s) {
            if (needed[s]) index[s] = static_cast<uint8_t>(palette.global[s]);
        }
    }
    if (!inGlobal) {
        out->clear = NO_TRANSPARENT_COLOR;
        for (size_t s = 0; s < palette.count; ++s) {
            if (needed[s]) localColours.push_back(palette.colour[s]);
        }
        const size_t entries = localColours.size() + (clearNeeded ? 1 : 0);
        if (entries > kGifMostColours) return false;
        out->local = true;
        std::sort(localColours.begin(), localColours.end());
        for (size_t s = 0; s < palette.count; ++s) {
            if (!needed[s]) continue;
            const auto at =
                std::lower_bound(localColours.begin(), localColours.end(), palette.colour[s]);
            index[s] = static_cast<uint8_t>(at - localColours.begin());
        }
        if (clearNeeded) out->clear = static_cast<int>(localColours.size());
        bits = TableBits(entries);
    }
    if (clearNeeded) index[kClearSymbol] = static_cast<uint8_t>(out->clear);
    uint8_t highest = 0;
    for (size_t s = 0; s < kSymbols; ++s) {
        if (needed[s]) highest = std::max(highest, index[s]);
    }
    const size_t count = job.page.size();
    indices->resize(count);
    uint8_t* to = indices->data();
    if (symbols != nullptr) {
        const Symbol* from = symbols->data();
        for (size_t i = 0; i < count; ++i) to[i] = index[from[i]];
    } else {
        uint8_t direct[kPageColours];
        for (size_t p = 0; p < kPageColours; ++p) direct[p] = index[symbolOf[p]];
        const uint8_t* page = job.page.data();
        for (size_t i = 0; i < count; ++i) to[i] = direct[page[i]];
    }
    // The compressor's codes start one bit wider than the table the frame uses; a frame that
    // uses only the first entries of the global table may start them narrower, which readers
    // follow from the code size the frame gives.
    const int codeBits = out->local ? bits : TableBits(size_t{highest} + 1);
    // The image descriptor, the local table and the compressed indices, as giflib writes them.
    std::vector<uint8_t>& bytes = out->bytes;
    bytes.clear();
    bytes.push_back(kImageSeparator);
    for (const uint32_t field : {job.left, job.top, job.width, job.height}) {
        bytes.push_back(static_cast<uint8_t>(field));
        bytes.push_back(static_cast<uint8_t>(field >> 8));
    }
    bytes.push_back(out->local ? static_cast<uint8_t>(kLocalTableFlag | (bits - 1)) : 0);
    if (out->local) {
        for (size_t i = 0; i < (size_t{1} << bits); ++i) {
            const uint32_t c = i < localColours.size() ? localColours[i] : 0;
            bytes.push_back(static_cast<uint8_t>(c >> 16));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c));
        }
    }
    compressor->Compress(indices->data(), indices->size(), codeBits, &bytes);
    out->made = true;
    return true;
}

}  // namespace

GifFrameBytes GifWriter::Encode(const GifFrameJob& job) const {
    GifFrameBytes frame;
    frame.disposal = job.disposal;
    frame.endHundredths = job.endHundredths;
    thread_local std::unique_ptr<FrameScratch> scratch;
    if (!scratch) scratch = std::make_unique<FrameScratch>();
    FrameScratch& s = *scratch;

    // The page's distinct colours become the symbols, looked up in the global table once.
    FramePalette palette;
    Symbol symbolOf[kPageColours];
    {
        std::array<std::pair<uint32_t, int>, kPageColours> sorted;
        for (size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = {job.colours[i], static_cast<int>(i)};
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 0; k < sorted.size(); ++k) {
            const auto [colour, i] = sorted[k];
            if (colour == kGifClear) {
                symbolOf[i] = kClearSymbol;
                continue;
            }
            if (k == 0 || sorted[k - 1].first != colour) {
                palette.colour[palette.count] = colour;
                const auto found = globalIndex_.find(colour);
                palette.global[palette.count] = found == globalIndex_.end() ? -1 : found->second;
                ++palette.count;
            }
            symbolOf[i] = static_cast<Symbol>(palette.count - 1);
        }
    }
    const size_t area = job.page.size();
    const uint8_t* page = job.page.data();
    // The indices the page uses, and whether the screen already shows any pixel's colour (known
    // from the plan, unless the frame brought its rectangle of the screen).
    bool usedIndex[kPageColours] = {};
    bool anyFree = !job.free.empty();
    const uint8_t* free = job.free.data();
    if (!job.screen.empty()) {
        const ColourTable colours = job.colours;  // a copy that the byte stores below cannot alias
        const uint32_t* screen = job.screen.data();
        s.free.resize(area);
        uint8_t* to = s.free.data();
        for (size_t i = 0; i < area; ++i) {
            const uint32_t colour = colours[page[i]];
            to[i] = colour == screen[i] && colour != kGifClear ? 1 : 0;
            anyFree |= to[i] != 0;
        }
        free = to;
    }
    for (size_t i = 0; i < area; ++i) usedIndex[page[i]] = true;
    // Then the pixels' own symbols, for the other ways.
    if (anyFree) {
        s.want.resize(area);
        Symbol* want = s.want.data();
        for (size_t i = 0; i < area; ++i) want[i] = symbolOf[page[i]];
    }
    // Each way that stores the frame as another way before it did costs the same and is not
    // compressed again; without pixels the screen already shows, every way is the first.
    s.best.made = false;
    for (size_t w = 0; w < std::size(kWays); ++w) {
        const Unchanged way = kWays[w];
        if (!anyFree && way != Unchanged::kOpaque) break;
        bool needed[kSymbols] = {};
        const std::vector<Symbol>* symbols = nullptr;  // the page's own, for kOpaque
        if (way == Unchanged::kOpaque) {
            for (size_t p = 0; p < kPageColours; ++p) {
                if (usedIndex[p]) needed[symbolOf[p]] = true;
            }
        } else {
            ChooseSymbols(s, free, job.width, way, globalBits_, &s.strings, &s.symbols[w], needed);
            symbols = &s.symbols[w];
            bool repeated = *symbols == s.want;
            for (size_t before = 1; before < w && !repeated; ++before) {
                repeated = s.symbols[before] == *symbols;
            }
            if (repeated) continue;
        }
        if (!MakeChoice(job, symbols, symbolOf, needed, palette, globalBits_, global_.size(),
                        clearing_, &s.indices, &s.compressor, &s.trial)) {
            continue;
        }
        if (!s.best.made || s.trial.bytes.size() < s.best.bytes.size()) std::swap(s.best, s.trial);
    }
    if (!s.best.made) {
        frame.error = "cannot compress a frame";
        return frame;
    }
    frame.clear = s.best.clear;
    frame.local = s.best.local;
    frame.bytes = s.best.bytes;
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
