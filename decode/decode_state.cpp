#include "decode/decode_state.h"

void FreeDecodeState(FlicDecodeState* state) {
    KernelReleaseBitmap(&state->canvas);
    KernelFreeBitmap(&state->canvas);
    ReleaseFrameIndex(FrameIndexOf(state));
    KernelFree(state);
}
