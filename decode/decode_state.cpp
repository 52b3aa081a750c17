/*
 * Gives a decoding state its canvas pixels on first need and takes the whole state down again.
 */
#include "decode/decode_state.h"

#include "container/owners.h"

Result EnsureCanvasStorage(FlicDecodeState* state) {
    bool* storage = CanvasStorageOf(state);
    if (*storage) return RESULT_SUCCESS;
    const Result r = KernelAllocBitmap(&state->canvas, kCanvasStorageFlags);
    if (r != RESULT_SUCCESS) return r;
    KernelClearBitmap(&state->canvas);
    *storage = true;
    return RESULT_SUCCESS;
}

void FreeDecodeState(FlicDecodeState* state) {
    KernelReleaseBitmap(&state->canvas);
    KernelFreeBitmap(&state->canvas);
    // The index lies inside the block, so it is released before the block.
    ReleaseFrameIndex(FrameIndexOf(state));
    KernelFree(state);
}
