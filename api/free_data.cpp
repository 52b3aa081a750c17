// fltFreeData: releases a decoding state that fltInfo attached.
#include "decode/decode_state.h"
#include "host/exports.h"

extern "C" int32_t fltFreeData(FlicDecodeState* state, uint32_t /*ignored*/) {
    // Nothing to release is not a failure: the export always returns 1.
    if (state == nullptr) return RESULT_SUCCESS;
    FreeDecodeState(state);
    return RESULT_SUCCESS;
}
