// --transparent INDEX for the commands that make images of pages: the pixels of one palette
// index show nothing. A FLIC file has no transparency of its own; the index is the user's
// convention (a game's key colour), applied only to what these commands write.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "tools/base/options.h"

constexpr int kNoTransparentIndex = -1;

// Help text for the option.
extern const char* const kTransparentIndexText;

// Reads --transparent INDEX (0 to 255) into `index`, kNoTransparentIndex when not given.
// False with `status` set when the value is not an index.
bool ParseTransparentIndex(const char* command, const Arguments& parsed, int* index, int* status);

// flic create --transparent RRGGBB|INDEX: the input's fully transparent pixels take the key
// instead of the background, so that the commands above can show them as transparent again.
struct TransparentKey {
    bool given = false;
    int index = kNoTransparentIndex;  // the INDEX form
    uint8_t rgb[3] = {0, 0, 0};       // the RRGGBB form
};

// Help text for create's option.
extern const char* const kTransparentKeyText;

// Reads --transparent RRGGBB (six hex digits, an optional '#') or INDEX (0 to 255). False with
// `status` set for anything else.
bool ParseTransparentKey(const char* command, const Arguments& parsed, TransparentKey* key,
                         int* status);

struct IndexedImage;
// Gives the picture's fully transparent pixels the key: the INDEX itself (the pixels that
// used it move to a free entry of the same colour, and the entry shows the background), or an
// entry of the RRGGBB colour (one the picture has, else a free one). `index` is the entry, or
// kNoTransparentIndex when the picture has no transparent pixel. False with `error` set when
// every entry is in use.
bool ApplyTransparentKey(const TransparentKey& key, IndexedImage* image, int* index,
                         std::string* error);

// What create says of the entries the transparent pixels took on its pages.
std::string TransparentKeyNote(const std::set<int>& indices);
