// The writers of the four save modes.
#pragma once

#include "container/layouts.h"
#include "host/result.h"

enum SaveMode : int32_t {
    SAVE_MODE_NEW = 0,
    SAVE_MODE_REPLACE = 1,
    SAVE_MODE_INSERT = 2,
    SAVE_MODE_APPEND = 3,
};

// What fltSave does once its request is checked (a file name, a bitmap and the three callbacks):
// the depth and format checked, then the page written in the mode the request asks for.
Result SavePage(SaveRequest* request);
SaveMode ChooseSaveMode(const SaveRequest& request);
// `sizeOnDisk` is the `size` that the file header holds on entry (128 for a header just written).
Result WriteNewAnimation(SaveRequest* request, uint8_t* preparedPalette, FlicDecodeState* state,
                         BitmapRecord* preparedPicture, uint32_t sizeOnDisk, int32_t file);
Result ReplacePage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                   BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file);
Result InsertPage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                  BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file);
Result AppendPage(SaveRequest* request, FlicHeader* header, uint8_t* preparedPalette,
                  BitmapRecord* preparedPicture, FlicDecodeState* state, int32_t file);
