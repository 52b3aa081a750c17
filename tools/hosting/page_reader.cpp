#include "tools/hosting/page_reader.h"

#include <cstring>

#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/deep_page_reader.h"
#include "tools/hosting/host_bitmap.h"

namespace {

// Where one fltLoad delivers its rows. The callback context is a 32-bit value, so it carries
// an index into this table rather than a pointer.
struct RowTarget {
    LoadedPicture* picture;
    std::vector<uint8_t> seen;  // one flag a row
    bool stray;                 // a row number outside the picture arrived
};

std::vector<RowTarget*>& Targets() {
    static std::vector<RowTarget*> targets;
    return targets;
}

int32_t ReceiveRow(uint32_t context, BitmapRecord* /*bitmap*/, uint8_t* row, uint32_t /*flags*/,
                   int32_t rowNumber, int32_t /*rowCount*/, uint32_t /*userData*/) {
    if (context >= Targets().size()) return RESULT_BAD_FORMAT;
    RowTarget* target = Targets()[context];
    LoadedPicture* picture = target->picture;
    if (rowNumber < 0 || static_cast<uint32_t>(rowNumber) >= picture->height) {
        target->stray = true;
        return RESULT_SUCCESS;
    }
    // A picture without columns has rows of no bytes (and no storage to copy them into).
    uint8_t* to = picture->pixels.data() + static_cast<size_t>(picture->width) * rowNumber;
    if (picture->width > 0 && std::memcmp(to, row, picture->width) != 0) {
        std::memcpy(to, row, picture->width);
        picture->changedRows[static_cast<size_t>(rowNumber)] = 1;
    }
    target->seen[static_cast<size_t>(rowNumber)] = 1;
    return RESULT_SUCCESS;
}

// Keeps a target in the table for the length of one load.
class TargetSlot {
  public:
    explicit TargetSlot(RowTarget* target) {
        auto& table = Targets();
        index_ = 0;
        while (index_ < table.size() && table[index_] != nullptr) ++index_;
        if (index_ == table.size()) table.push_back(nullptr);
        table[index_] = target;
    }
    ~TargetSlot() { Targets()[index_] = nullptr; }
    TargetSlot(const TargetSlot&) = delete;
    TargetSlot& operator=(const TargetSlot&) = delete;
    uint32_t index() const { return static_cast<uint32_t>(index_); }

  private:
    size_t index_;
};

}  // namespace

PageReader::PageReader(const FilterModule& module, ReadMode mode) : module_(module), mode_(mode) {}

PageReader::~PageReader() {
    if (holder_.decodeState != nullptr) module_.freeData(holder_.decodeState, 0);
}

Result PageReader::Open(const std::string& path) {
    path_ = path;
    std::string why;
    // A file that cannot be opened is left to the module, which says why in its own words.
    if (!lock_.Acquire(path, FileLock::Mode::kShared, &why) && lock_.busy()) {
        throw FileBusy(path, why);
    }
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    if (handle < 0) return RESULT_OPEN_FAILED;
    file_.emplace(handle);
    // A deep-colour file is read by its own replay over the core, strictly in either mode.
    FlicHeader header{};
    if (DeepPageReader::IsDeep(handle, &header)) {
        deep_ = std::make_unique<DeepPageReader>();
        const Result r = deep_->Begin(header, handle);
        if (r == RESULT_SUCCESS) deep_->FillInfo(&info_);
        ThrowIfChanged();
        return r;
    }
    if (mode_ == ReadMode::kLenient) {
        lenient_.emplace(ShownName(path));
        const Result r = lenient_->Open(handle, &info_);
        ThrowIfChanged();
        return r;
    }
    InfoRequest request{};
    request.fileHandle = handle;
    request.fileInfo = &info_;
    request.pageNumber = 1;
    request.holder = &holder_;
    const Result r = module_.info(&request);
    ThrowIfChanged();
    return r;
}

void PageReader::ThrowIfChanged() const {
    if (lock_.held() && !lock_.StillNamed()) throw FileChanged(path_);
}

Result PageReader::Load(int32_t page, LoadedPicture* out) {
    problem_.clear();
    if (deep_) return LoadDeep(page, out);
    if (lenient_) {
        const Result r = lenient_->Load(page, out);
        ThrowIfChanged();
        return r;
    }
    out->width = static_cast<uint32_t>(info_.width);
    out->height = static_cast<uint32_t>(info_.height);
    // Every row is delivered whole (a load that leaves one out fails below), so a picture that
    // is loaded again is not cleared first, and its rows show what changed.
    const size_t area = static_cast<size_t>(out->width) * out->height;
    const bool sameSize = out->pixels.size() == area && out->changedRows.size() == out->height;
    out->pixels.resize(area);
    out->changedRows.assign(out->height, sameSize ? 0 : 1);
    RowTarget target{out, std::vector<uint8_t>(out->height, 0), false};
    TargetSlot slot(&target);

    BitmapRecord bitmap{};
    LoadRequest request{};
    request.fileName = path_.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = ReceiveRow;
    request.callbackContext = slot.index();
    request.pageNumber = page;
    request.holder = &holder_;
    const Result r = module_.load(&request);
    ThrowIfChanged();
    if (r != RESULT_SUCCESS) return r;

    problem_.clear();
    if (target.stray) {
        problem_ = "the module delivered a row outside the picture";
        return RESULT_READ_FAILED;
    }
    size_t missing = 0;
    for (uint8_t s : target.seen) missing += s == 0 ? 1 : 0;
    if (missing != 0) {
        problem_ = "the module left " + std::to_string(missing) + " of " +
                   std::to_string(out->height) + " rows undelivered";
        return RESULT_READ_FAILED;
    }
    int entries = 0;
    out->paletteRgb = PaletteRgbOf(bitmap.palette, &entries);
    out->delay = bitmap.delay;
    return RESULT_SUCCESS;
}

Result PageReader::LoadDeep(int32_t page, LoadedPicture* out) {
    const Result r = deep_->Load(page, out);
    ThrowIfChanged();
    // Each deep page is made palettised on its own, so every row may show other indices.
    out->changedRows.assign(out->height, 1);
    if (r != RESULT_SUCCESS || !indexedPages_) return r;
    bool reduced = false;
    std::string error;
    if (shared_ != nullptr) {
        if (MapDeepPage(shared_, out, &error)) return RESULT_SUCCESS;
        problem_ = error;
        return RESULT_NO_MEMORY;
    }
    if (!IndexDeepPage(out, &reduced, &error)) {
        problem_ = error;
        return RESULT_NO_MEMORY;
    }
    // Said once for a file, however many readers of it a command opens.
    static std::string noted;
    if (reduced && noted != path_) {
        noted = path_;
        Note(ShownName(path_) + ": " + std::to_string(info_.bitsPerPixel) +
             "-bit colour; pages of more than 256 colours are reduced with libimagequant");
    }
    return RESULT_SUCCESS;
}

int LoadPageOrFail(PageReader& reader, const std::string& path, int64_t page, LoadedPicture* out) {
    const Result loaded = reader.Load(static_cast<int32_t>(page), out);
    if (loaded == RESULT_SUCCESS) return kExitOk;
    const std::string what = "page " + std::to_string(page);
    if (!reader.problem().empty()) return Fail(path, what + ": " + reader.problem());
    return FailModule(path, what + " does not decode", loaded);
}

int OpenPageRange(PageReader& reader, const std::string& path, PageRange* range) {
    const Result r = reader.Open(path);
    if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
    if (!FitRange(path, reader.info().totalPages, range)) return kExitFailure;
    return kExitOk;
}
