// fltInfo: probes an open file, fills the host's file record and attaches a decoding state.
#include <cstring>
#include <new>

#include "container/validate.h"
#include "host/decode_state.h"
#include "host/exports.h"
#include "host/kernel.h"
#include "host/result.h"

namespace {

constexpr int32_t kCanvasBitsPerPixel = 8;
constexpr int32_t kCanvasStorageFlags = 1;

// A decoding state attached to its holder while its canvas is being set up. Unless kept, it is
// freed and detached again, so that a later fltInfo on the holder starts afresh.
class PendingState {
  public:
    PendingState(DecodeStateHolder* holder, FlicDecodeState* state) : holder_(holder) {
        holder_->decodeState = state;
    }
    ~PendingState() {
        if (kept_ || holder_->decodeState == nullptr) return;
        // The canvas of every decoding state goes the same way, release before free.
        KernelReleaseBitmap(&holder_->decodeState->canvas);
        KernelFreeBitmap(&holder_->decodeState->canvas);
        ReleaseFrameIndex(FrameIndexOf(holder_->decodeState));
        KernelFree(holder_->decodeState);
        holder_->decodeState = nullptr;
    }
    PendingState(const PendingState&) = delete;
    PendingState& operator=(const PendingState&) = delete;

    FlicDecodeState* get() const { return holder_->decodeState; }
    void Keep() { kept_ = true; }

  private:
    DecodeStateHolder* holder_;
    bool kept_ = false;
};

Result ReadFileHeader(int32_t file, FlicHeader* header) {
    // Without the seek the header cannot be read from its place.
    if (KernelSeek(file, 0, KERNEL_SEEK_SET) < 0) return RESULT_READ_FAILED;
    if (KernelRead(file, header, kFlicHeaderSize) != static_cast<int32_t>(kFlicHeaderSize)) {
        return RESULT_READ_FAILED;
    }
    return RESULT_SUCCESS;
}

}  // namespace

extern "C" int32_t fltInfo(InfoRequest* request) {
    FlicHeader header;
    Result r = ReadFileHeader(request->fileHandle, &header);
    if (r != RESULT_SUCCESS) return r;
    r = ValidateHeader(header, request, VALIDATE_AND_FILL);
    if (r != RESULT_SUCCESS) return r;

    DecodeStateHolder* holder = request->holder;
    // An attached state is never replaced: it remembers the frames already applied.
    if (holder == nullptr || holder->decodeState != nullptr) return RESULT_SUCCESS;

    // The host's record comes first in the block; the frame index lives behind it.
    auto* block = static_cast<PersistentDecodeState*>(KernelAlloc(sizeof(PersistentDecodeState)));
    if (block != nullptr) {
        std::memset(&block->state, 0, sizeof(block->state));
        new (&block->index) FrameIndex();
    }
    PendingState pending(holder, block != nullptr ? &block->state : nullptr);
    FlicDecodeState* state = pending.get();
    if (state == nullptr) return RESULT_NO_MEMORY;

    r = KernelInitBitmap(&state->canvas, header.width, header.height, kCanvasBitsPerPixel);
    if (r != RESULT_SUCCESS) return r;
    r = KernelAllocBitmap(&state->canvas, kCanvasStorageFlags);
    if (r != RESULT_SUCCESS) return r;
    KernelClearBitmap(&state->canvas);
    pending.Keep();
    return RESULT_SUCCESS;
}
