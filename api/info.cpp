// fltInfo: probes the host's open file and attaches a decoding state to its holder.
#include "api/guard.h"
#include "decode/decode_state.h"
#include "host/exports.h"

extern "C" int32_t fltInfo(InfoRequest* request) {
    if (request == nullptr) return RESULT_READ_FAILED;
    // The holder may be null: the file record is filled and no state is attached.
    if (!AllPresent(request->fileInfo)) return RESULT_BAD_FORMAT;
    return ProbeFile(request);
}
