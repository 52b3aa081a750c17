/*
 * Carries out one save by filling in a request and answering the module's callbacks. Each save
 * registers its session in a shared table and passes the index along in callbackValue1. Prepare
 * turns that index into the session and stores the palette there, ServeRow copies rows from the
 * prepared picture, and Cleanup releases the palette. The session and request live on until the
 * module's save call returns.
 */
#include "tools/hosting/save_host.h"

#include <cstring>
#include <memory>
#include <vector>

#include "container/owners.h"
#include "tools/hosting/host_bitmap.h"

namespace {

constexpr uint32_t kPreparedPaletteSize = static_cast<uint32_t>(kPreparedPaletteEntriesOffset) +
                                          kPaletteColours * kPreparedPaletteEntryBytes;

// The state of one save. The module hands the callbacks only 32-bit pass-through values, so
// callbackValue1 carries an index into this table rather than a pointer.
struct SaveSession {
    // Owned here because the module gets only a raw pointer into the block, which must stay valid
    // after Prepare returns.
    std::unique_ptr<KernelBlock> palette;  // the prepared palette block
};

std::vector<SaveSession*>& Sessions() {
    static std::vector<SaveSession*> sessions;
    return sessions;
}

// Gives null for an index outside the table and for a slot whose save has ended, so callers must
// check.
SaveSession* SessionAt(uint32_t index) {
    return index < Sessions().size() ? Sessions()[index] : nullptr;
}

// Holds a table slot for as long as the object lives. The first empty slot is reused: with 0 taken
// and 1 free, the index is 1; with none free, the table grows by one.
class SessionSlot {
  public:
    explicit SessionSlot(SaveSession* session) {
        auto& table = Sessions();
        index_ = 0;
        while (index_ < table.size() && table[index_] != nullptr) ++index_;
        if (index_ == table.size()) table.push_back(nullptr);
        table[index_] = session;
    }
    // The slot is emptied rather than erased, as erasing would shift the indices other running
    // saves have handed out.
    ~SessionSlot() { Sessions()[index_] = nullptr; }
    // A copy would empty the same slot a second time, perhaps after another save had taken it.
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;
    uint32_t index() const { return static_cast<uint32_t>(index_); }

  private:
    size_t index_;
};

int32_t Prepare(BitmapRecord* source, BitmapRecord** preparedPicture, int32_t /*bitsPerPixel*/,
                uint32_t* /*flags*/, uint32_t* callbackWord, int32_t /*one*/,
                uint32_t callbackValue1, uint32_t /*callbackValue2*/, uint8_t** preparedPalette) {
    // Set first: cleanup finds the session through it even when preparing fails.
    *callbackWord = callbackValue1;
    SaveSession* session = SessionAt(callbackValue1);
    if (session == nullptr || source == nullptr) return RESULT_BAD_FORMAT;

    auto block = std::make_unique<KernelBlock>(kPreparedPaletteSize);
    if (!block->ok()) return RESULT_NO_MEMORY;
    uint8_t* data = block->get();
    // Bytes outside the palette entries stay zero, and so does the whole block when the bitmap has
    // no palette handle.
    std::memset(data, 0, kPreparedPaletteSize);
    if (source->palette != 0) {
        KernelGetPaletteEntries(source->palette, data + kPreparedPaletteEntriesOffset,
                                static_cast<int32_t>(kPaletteColours));
    }
    // Moving the owner does not move the block, so data still points into it. The outputs are set
    // only after every step that can fail.
    session->palette = std::move(block);
    *preparedPicture = source;
    *preparedPalette = data;
    return RESULT_SUCCESS;
}

int32_t Cleanup(BitmapRecord* /*source*/, BitmapRecord** preparedPicture, uint32_t* /*flags*/,
                uint32_t* callbackWord, uint8_t** preparedPalette) {
    SaveSession* session = SessionAt(*callbackWord);
    if (session == nullptr) return RESULT_SUCCESS;
    // Only the palette is released. The prepared picture is the caller's own bitmap, so its
    // pointer is merely cleared.
    session->palette.reset();
    *preparedPicture = nullptr;
    *preparedPalette = nullptr;
    return RESULT_SUCCESS;
}

int32_t ServeRow(BitmapRecord* /*source*/, BitmapRecord* preparedPicture, uint8_t* row,
                 int32_t rowIndex, int32_t /*rowCount*/, uint32_t /*flags*/,
                 uint32_t /*callbackValue1*/, uint32_t /*callbackValue2*/,
                 uint8_t* /*preparedPalette*/) {
    if (preparedPicture == nullptr || rowIndex < 0 || rowIndex >= preparedPicture->height) {
        return RESULT_READ_FAILED;
    }
    const int32_t width = preparedPicture->width;
    // Anything other than a full row of width counts as a failed read, so a partly filled row is
    // never reported as success.
    if (KernelGetRow(preparedPicture, row, rowIndex, width) != width) return RESULT_READ_FAILED;
    return RESULT_SUCCESS;
}

}  // namespace

Result SaveThroughModule(const FilterModule& module, const SaveOrder& order) {
    SaveSession session{nullptr};
    // Declared after the session so that it is destroyed first: the table entry is gone before the
    // session it points to.
    SessionSlot slot(&session);

    // The request is large and mostly the host's own bytes; they start out zero.
    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof(SaveRequest));
    request->fileName = order.fileName;
    request->bitmap = order.bitmap;
    request->bitsPerPixel = 8;
    request->format = FORMAT_FLC;
    request->flags = order.flags;
    request->callbackValue1 = slot.index();
    request->callbackValue2 = 0;
    request->saveFlags = order.saveFlags;
    request->pageNumber = order.pageNumber;
    request->prepareCallback = Prepare;
    request->cleanupCallback = Cleanup;
    request->rowCallback = ServeRow;
    request->stampSource = order.stampSource;
    return module.save(request.get());
}
