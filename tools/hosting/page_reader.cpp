#include "tools/hosting/page_reader.h"

#include <cstring>

#include "tools/base/report.h"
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
    if (picture->width > 0) {
        std::memcpy(picture->pixels.data() + static_cast<size_t>(picture->width) * rowNumber, row,
                    picture->width);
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
    out->width = static_cast<uint32_t>(info_.width);
    out->height = static_cast<uint32_t>(info_.height);
    // Every row is delivered whole (a load that leaves one out fails below), so a picture that
    // is loaded again is not cleared first.
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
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
