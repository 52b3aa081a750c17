// fltDeletePage: removes one page of a file in place.
#include "api/guard.h"
#include "edit/delete.h"
#include "host/exports.h"

extern "C" int32_t fltDeletePage(DeletePageRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return RESULT_OPEN_FAILED;
    return DeletePage(*request);
}
