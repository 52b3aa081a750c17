// fltFreeData: releases a decoding state that fltInfo attached.
#include "host/decode_state.h"
#include "host/exports.h"
#include "host/kernel.h"

extern "C" int32_t fltFreeData(FlicDecodeState* state, uint32_t /*ignored*/) {
    if (state == nullptr) return 1;
    KernelReleaseBitmap(&state->canvas);
    KernelFreeBitmap(&state->canvas);
    ReleaseFrameIndex(FrameIndexOf(state));
    KernelFree(state);
    return 1;
}
