// Probing an open file: the header checked, the host's file record filled and a decoding state
// attached.
#include <cstring>
#include <new>

#include "container/file_io.h"
#include "container/owners.h"
#include "container/validate.h"
#include "decode/decode_state.h"
#include "host/kernel.h"
#include "host/result.h"

namespace {

// A decoding state attached to its holder while its canvas is being set up. Unless kept, it is
// freed and detached again, so that a later fltInfo on the holder starts afresh.
class PendingState {
  public:
    PendingState(DecodeStateHolder* holder, FlicDecodeState* state) : holder_(holder) {
        holder_->decodeState = state;
    }
    ~PendingState() {
        if (kept_ || holder_->decodeState == nullptr) return;
        FreeDecodeState(holder_->decodeState);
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

}  // namespace

Result ProbeFile(InfoRequest* request) {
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
        block->canvasStorage = false;
    }
    PendingState pending(holder, block != nullptr ? &block->state : nullptr);
    FlicDecodeState* state = pending.get();
    if (state == nullptr) return RESULT_NO_MEMORY;

    r = KernelInitBitmap(&state->canvas, header.width, header.height, kCanvasBitsPerPixel);
    if (r != RESULT_SUCCESS) return r;
    // The canvas's pixels come with the first load (EnsureCanvasStorage).
    pending.Keep();
    return RESULT_SUCCESS;
}
