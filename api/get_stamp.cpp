// fltGetStamp: copies the postage stamp of a file's first frame into the host's bitmap.
#include "api/guard.h"
#include "host/exports.h"
#include "stamp/stamp_read.h"

extern "C" int32_t fltGetStamp(StampRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return RESULT_OPEN_FAILED;
    if (!AllPresent(request->bitmap)) return RESULT_BAD_FORMAT;
    return GetStamp(*request);
}
