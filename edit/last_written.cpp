#include "edit/last_written.h"

#include <atomic>
#include <cstring>
#include <new>

#include "container/file_io.h"
#include "host/kernel.h"

// One file's worth of kept pictures, all of it kernel memory.
struct KeptPages {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t* pixels = nullptr;  // page 1, then the last page, each width x height, top row first
    char* name = nullptr;
    uint32_t nameBytes = 0;
    uint32_t closingFrame = 0;  // where its closing frame starts
    // The file as the save left it: length, header and its bytes from the end of the header on.
    FileCheck check;
    uint8_t firstPalette[kPaletteBytes] = {};
    uint8_t lastPalette[kPaletteBytes] = {};
};

namespace {

// Larger pictures are replayed rather than kept: two of them stay in memory for as long as the
// process runs, and a picture of this size already takes longer to encode than to replay.
constexpr uint64_t kMostKeptPictureBytes = 64u << 20;

// Held only to look at or swap one pointer: no file access, allocation or host call happens
// under it, so spinning costs less than a system lock and needs no thread library.
class SpinLock {
  public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

void FreePages(KeptPages* pages) {
    if (pages == nullptr) return;
    if (pages->pixels != nullptr) KernelFree(pages->pixels);
    if (pages->name != nullptr) KernelFree(pages->name);
    pages->~KeptPages();
    KernelFree(pages);
}

// The kept pictures live until they are replaced, dropped, or the module is unloaded.
struct Store {
    SpinLock lock;
    KeptPages* kept = nullptr;
    std::atomic<bool> on{true};

    ~Store() { FreePages(kept); }

    KeptPages* Swap(KeptPages* pages) {
        lock.lock();
        KeptPages* old = kept;
        kept = pages;
        lock.unlock();
        return old;
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

uint64_t PictureBytes(const KeptPages& pages) {
    return static_cast<uint64_t>(pages.width) * pages.height;
}

}  // namespace

KeptHold::~KeptHold() {
    FreePages(pages_);
}

void KeptHold::Reset(KeptPages* pages) {
    if (pages_ != pages) FreePages(pages_);
    pages_ = pages;
}

KeptPages* KeptHold::Release() {
    KeptPages* pages = pages_;
    pages_ = nullptr;
    return pages;
}

HeldPicture KeptHold::FirstPage() const {
    return HeldPicture{pages_->pixels, pages_->firstPalette};
}

HeldPicture KeptHold::LastPage() const {
    return HeldPicture{pages_->pixels + PictureBytes(*pages_), pages_->lastPalette};
}

uint32_t KeptHold::ClosingFrame() const {
    return pages_->closingFrame;
}

KeptRows KeptHold::LastPageRows() const {
    return KeptRows{pages_->pixels + PictureBytes(*pages_), pages_->width};
}

uint8_t* KeptHold::FirstPixels() const {
    return pages_->pixels;
}

uint8_t* KeptHold::FirstPalette() const {
    return pages_->firstPalette;
}

uint8_t* KeptHold::LastPalette() const {
    return pages_->lastPalette;
}

bool TakeIfUnchanged(const char* name, int32_t file, const FlicHeader& onDisk, uint32_t length,
                     KeptHold* hold, ContentHash* upToClosing) {
    Store& store = TheStore();
    hold->Reset(store.on ? store.Swap(nullptr) : nullptr);
    if (!hold->held() || name == nullptr) return false;
    const KeptPages& kept = *hold->get();
    if (std::strcmp(kept.name, name) != 0) return false;
    // Length, header and bytes must be as the save left them, or another writer has been at the
    // file: the rule page seeking follows too.
    bool same = false;
    const Result r =
        CheckFileUnchanged(file, length, onDisk, kept.check, &same, kept.closingFrame, upToClosing);
    return r == RESULT_SUCCESS && same;
}

bool MakeRoomToKeep(const FlicHeader& header, KeptHold* hold) {
    Store& store = TheStore();
    const uint64_t pictureBytes = static_cast<uint64_t>(header.width) * header.height;
    if (!store.on || pictureBytes > kMostKeptPictureBytes) {
        hold->Reset();
        return false;
    }
    if (!hold->held()) hold->Reset(store.Swap(nullptr));
    if (!hold->held()) {
        void* block = KernelAlloc(sizeof(KeptPages));
        if (block == nullptr) return false;
        hold->Reset(new (block) KeptPages());
    }
    KeptPages& pages = *hold->get();
    // Whatever it described is no longer true of any file until the save that fills it ends.
    pages.check = FileCheck{};
    pages.closingFrame = 0;
    if (pages.pixels != nullptr && pages.width == header.width && pages.height == header.height) {
        return true;
    }
    if (pages.pixels != nullptr) KernelFree(pages.pixels);
    pages.width = header.width;
    pages.height = header.height;
    // A zero-byte block is never asked for.
    pages.pixels = static_cast<uint8_t*>(
        KernelAlloc(pictureBytes > 0 ? static_cast<uint32_t>(2 * pictureBytes) : 1));
    if (pages.pixels == nullptr) {
        hold->Reset();
        return false;
    }
    return true;
}

void KeepWrittenFile(const char* name, int32_t file, uint32_t closingFrame, const ContentHash* upTo,
                     uint32_t hashedTo, KeptHold* hold) {
    Store& store = TheStore();
    if (!hold->held() || name == nullptr || !store.on) {
        hold->Reset();
        return;
    }
    KeptPages& pages = *hold->get();
    const uint32_t nameBytes = static_cast<uint32_t>(std::strlen(name)) + 1;
    if (pages.name == nullptr || pages.nameBytes < nameBytes) {
        if (pages.name != nullptr) KernelFree(pages.name);
        pages.name = static_cast<char*>(KernelAlloc(nameBytes));
        pages.nameBytes = pages.name != nullptr ? nameBytes : 0;
        if (pages.name == nullptr) {
            hold->Reset();
            return;
        }
    }
    std::memcpy(pages.name, name, nameBytes);

    uint32_t length = 0;
    FlicHeader header;
    if (FileLength(file, &length) != RESULT_SUCCESS || closingFrame < kFlicHeaderSize ||
        closingFrame > length || ReadFileHeader(file, &header) != RESULT_SUCCESS ||
        TakeFileCheck(file, length, header, kFlicHeaderSize, length, &pages.check, upTo,
                      upTo != nullptr ? hashedTo : kFlicHeaderSize) != RESULT_SUCCESS) {
        hold->Reset();
        return;
    }
    pages.closingFrame = closingFrame;
    FreePages(store.Swap(hold->Release()));
}

bool KeepCanvasAsFirstPage(const FlicHeader& header, FlicDecodeState* state, KeptHold* hold) {
    const int32_t width = header.width;
    uint8_t* first = hold->FirstPixels();
    for (int32_t y = 0; y < header.height; ++y) {
        if (KernelGetRow(&state->canvas, first + static_cast<size_t>(y) * width, y, width) !=
            width) {
            hold->Reset();
            return false;
        }
    }
    std::memcpy(hold->FirstPalette(), state->palette, kPaletteBytes);
    return true;
}

void KeepOnePageFile(const char* name, int32_t file, const FlicHeader& header,
                     uint32_t closingFrame, FlicDecodeState* state) {
    KeptHold hold;
    if (!MakeRoomToKeep(header, &hold)) return;
    if (!KeepCanvasAsFirstPage(header, state, &hold)) return;
    const size_t pictureBytes = static_cast<size_t>(header.width) * header.height;
    std::memcpy(hold.FirstPixels() + pictureBytes, hold.FirstPixels(), pictureBytes);
    std::memcpy(hold.LastPalette(), state->palette, kPaletteBytes);
    KeepWrittenFile(name, file, closingFrame, nullptr, 0, &hold);
}

void ForgetLastWritten() {
    FreePages(TheStore().Swap(nullptr));
}

void SetKeepLastWritten(bool on) {
    TheStore().on = on;
    if (!on) ForgetLastWritten();
}

bool KeepsLastWritten() {
    return TheStore().on;
}
