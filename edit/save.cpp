// Saving a page: the request's values checked, the file opened or created, the page prepared by
// the host, and the writer of the chosen mode called.
#include "edit/save.h"

#include <cstddef>
#include <cstring>

#include "container/file_io.h"
#include "container/header_write.h"
#include "container/owners.h"
#include "host/kernel.h"
#include "host/limits.h"

namespace {

constexpr int32_t kSavedBitsPerPixel = 8;

// What prepareCallback hands back. It belongs to the host and goes back to cleanupCallback.
struct PreparedValues {
    BitmapRecord* picture = nullptr;
    uint32_t callbackWord = 0;
    uint8_t* palette = nullptr;
};

// The callbacks receive the address of the request's own flags word, which a byte-packed record
// does not let us take directly.
uint32_t* FlagsAddress(SaveRequest* request) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(request) +
                                       offsetof(SaveRequest, flags));
}

Result Prepare(SaveRequest* request, PreparedValues* prepared) {
    return request->prepareCallback(request->bitmap, &prepared->picture, kSavedBitsPerPixel,
                                    FlagsAddress(request), &prepared->callbackWord, 1,
                                    request->callbackValue1, request->callbackValue2,
                                    &prepared->palette);
}

// Every failure after the preparation gives the host its values back, once.
Result FailAfterPrepare(SaveRequest* request, PreparedValues* prepared, Result failure) {
    request->cleanupCallback(request->bitmap, &prepared->picture, FlagsAddress(request),
                             &prepared->callbackWord, &prepared->palette);
    return failure;
}

// The writers size every frame from the prepared picture and every canvas from the header, so
// the two must agree; a picture of another size would leave frames the header cannot describe.
Result CheckPrepared(const FlicHeader& header, const PreparedValues& prepared) {
    if (prepared.picture == nullptr || prepared.palette == nullptr) return RESULT_BAD_FORMAT;
    if (prepared.picture->width != header.width || prepared.picture->height != header.height) {
        return RESULT_BAD_FORMAT;
    }
    return RESULT_SUCCESS;
}

// The open file and the working state of one save. A successful save releases the canvas before
// it closes the file; on any other way out the file is closed first and the canvas after it.
class SaveSession {
  public:
    explicit SaveSession(int32_t file) : file_(file) { std::memset(&state_, 0, sizeof(state_)); }
    ~SaveSession() {
        CloseFile();
        ReleaseCanvas();
    }
    SaveSession(const SaveSession&) = delete;
    SaveSession& operator=(const SaveSession&) = delete;

    bool ok() const { return file_ >= 0; }
    int32_t file() const { return file_; }
    FlicDecodeState* state() { return &state_; }

    // A canvas of the header's size, cleared. Storage that was never allocated is not released.
    Result SetUpCanvas(uint16_t width, uint16_t height) {
        const Result r = SetUpCanvasBitmap(&state_.canvas, width, height);
        if (r != RESULT_SUCCESS) return r;
        canvasHeld_ = true;
        return RESULT_SUCCESS;
    }

    void Succeed() {
        ReleaseCanvas();
        CloseFile();
    }

  private:
    void CloseFile() {
        if (file_ >= 0) KernelClose(file_);
        file_ = -1;
    }
    void ReleaseCanvas() {
        if (!canvasHeld_) return;
        KernelReleaseBitmap(&state_.canvas);
        KernelFreeBitmap(&state_.canvas);
        canvasHeld_ = false;
    }

    int32_t file_;
    FlicDecodeState state_;
    bool canvasHeld_ = false;
};

using PageWriter = Result (*)(SaveRequest*, FlicHeader*, uint8_t*, BitmapRecord*, FlicDecodeState*,
                              int32_t);
// Indexed by SaveMode; a new animation has a writer of its own.
constexpr PageWriter kPageWriters[] = {nullptr, ReplacePage, InsertPage, AppendPage};

Result WriteInMode(SaveRequest* request, FlicHeader* header, PreparedValues* prepared,
                   SaveMode mode, uint32_t sizeOnDisk, SaveSession* session) {
    Result r = CheckPrepared(*header, *prepared);
    if (r != RESULT_SUCCESS) return FailAfterPrepare(request, prepared, r);
    r = session->SetUpCanvas(header->width, header->height);
    if (r != RESULT_SUCCESS) return FailAfterPrepare(request, prepared, r);
    if (mode == SAVE_MODE_NEW) {
        r = WriteNewAnimation(request, prepared->palette, session->state(), prepared->picture,
                              sizeOnDisk, session->file());
    } else {
        r = kPageWriters[mode](request, header, prepared->palette, prepared->picture,
                               session->state(), session->file());
    }
    if (r != RESULT_SUCCESS) return FailAfterPrepare(request, prepared, r);
    session->Succeed();
    return RESULT_SUCCESS;
}

// The file header holds the picture's size in 16-bit fields, while the writers fetch rows by the
// source's own size: a larger source would be written at one size and described at another. A
// picture beyond the budget would make a file that no export reads.
bool FitsFileHeader(const BitmapRecord& source) {
    return source.width >= 0 && source.width <= UINT16_MAX && source.height >= 0 &&
           source.height <= UINT16_MAX && WithinPixelBudget(source.width, source.height);
}

Result SaveNewFile(SaveRequest* request) {
    if (!FitsFileHeader(*request->bitmap)) return RESULT_BAD_FORMAT;
    PreparedValues prepared;
    Result r = Prepare(request, &prepared);
    if (r < RESULT_SUCCESS) return FailAfterPrepare(request, &prepared, r);
    SaveSession created(KernelOpen(request->fileName, KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE));
    if (!created.ok()) return FailAfterPrepare(request, &prepared, RESULT_OPEN_FAILED);
    r = WriteNewHeader(created.file(), *request);
    if (r != RESULT_SUCCESS) return FailAfterPrepare(request, &prepared, r);
    FlicHeader header;
    std::memset(&header, 0, sizeof(header));
    header.width = static_cast<uint16_t>(request->bitmap->width);
    header.height = static_cast<uint16_t>(request->bitmap->height);
    header.depth = kSavedBitsPerPixel;
    return WriteInMode(request, &header, &prepared, SAVE_MODE_NEW, kFlicHeaderSize, &created);
}

Result SaveIntoExistingFile(SaveRequest* request, SaveSession* existing) {
    FlicHeader header;
    Result r = ReadFileHeader(existing->file(), &header);
    if (r != RESULT_SUCCESS) return r;
    // Only FLC files are written; an FLI file is left as it is.
    if (header.type != FLIC_TYPE_FLC) return RESULT_BAD_FORMAT;
    // Before the host's bitmap is resized to the header's picture: a few bytes of header must not
    // make the host allocate gigabytes.
    if (!WithinPixelBudget(header.width, header.height)) return RESULT_BAD_FORMAT;
    r = KernelResizeBitmap(request->bitmap, header.width, header.height, KERNEL_RESIZE_QUALITY);
    if (r != RESULT_SUCCESS) return r;
    PreparedValues prepared;
    r = Prepare(request, &prepared);
    if (r < RESULT_SUCCESS) return FailAfterPrepare(request, &prepared, r);
    return WriteInMode(request, &header, &prepared, ChooseSaveMode(*request), header.size,
                       existing);
}

// Creating a file truncates it. A file that exists but did not open for reading and writing (a
// refusal that may pass, such as the system running short of memory or handles) is therefore not
// taken for a new one: the animation in it would be lost.
bool FileExists(const char* fileName) {
    const OpenFile probe(KernelOpen(fileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    return probe.ok();
}

}  // namespace

Result SavePage(SaveRequest* request) {
    if (request->bitsPerPixel != kSavedBitsPerPixel) return RESULT_BAD_BITS_PER_PIXEL;
    if (request->format != FORMAT_FLC) return RESULT_BAD_FORMAT;
    SaveSession existing(
        KernelOpen(request->fileName, KERNEL_OPEN_READ_WRITE, KERNEL_PERMISSION_WRITE));
    if (!existing.ok()) {
        if (FileExists(request->fileName)) return RESULT_OPEN_FAILED;
        return SaveNewFile(request);
    }
    return SaveIntoExistingFile(request, &existing);
}
