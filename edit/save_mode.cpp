#include "edit/save.h"

SaveMode ChooseSaveMode(const SaveRequest& request) {
    if ((request.flags & SAVE_FLAG_APPEND) != 0) return SAVE_MODE_APPEND;
    switch (request.saveFlags & SAVE_FLAGS_MODE_MASK) {
        case SAVE_FLAGS_REPLACE:
            return SAVE_MODE_REPLACE;
        case SAVE_FLAGS_INSERT:
            return SAVE_MODE_INSERT;
        default:
            break;
    }
    // With both bits or neither, the page number decides; page 1 or less rewrites the file.
    if (request.pageNumber > 1) return SAVE_MODE_APPEND;
    return SAVE_MODE_NEW;
}
