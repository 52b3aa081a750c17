// fltLoad: delivers one page of a file that fltInfo probed.
#include "decode/load.h"

#include "api/guard.h"
#include "host/exports.h"

extern "C" int32_t fltLoad(LoadRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return RESULT_NO_FILE_NAME;
    // The host calls fltInfo first; without its state, or somewhere to deliver the page, there is
    // nothing to decode onto.
    if (!AllPresent(request->bitmap, request->rowCallback, request->holder) ||
        request->holder->decodeState == nullptr) {
        return RESULT_BAD_FORMAT;
    }
    return LoadPage(request);
}
