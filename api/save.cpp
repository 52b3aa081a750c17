// fltSave: writes a page into a new or an existing file.
#include "edit/save.h"

#include "api/guard.h"
#include "host/exports.h"

extern "C" int32_t fltSave(SaveRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return RESULT_OPEN_FAILED;
    // The stamp source may be null: the page is saved without a stamp.
    if (!AllPresent(request->bitmap, request->prepareCallback, request->cleanupCallback,
                    request->rowCallback)) {
        return RESULT_BAD_FORMAT;
    }
    return SavePage(request);
}
