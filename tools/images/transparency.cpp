/*
 * Turns the --transparent option into a palette index or a key, and gives a picture's fully
 * transparent pixels one entry of its palette. ParseTransparentKey fills a TransparentKey, which
 * ApplyTransparentKey applies to one IndexedImage at a time, rewriting its pixels, palette and
 * colour count in place. The entry can differ from picture to picture, so TransparentKeyNote words
 * its message from the set of entries taken.
 */
#include "tools/images/transparency.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/base/report.h"
#include "tools/images/image.h"

const char* const kTransparentIndexText =
    "  --transparent INDEX  pixels of palette index INDEX (0 to 255) show nothing; FLIC files\n"
    "                have no transparency, so which index is the key colour is yours to say\n";

// `index` is set before the option is looked up, so an absent option succeeds with
// kNoTransparentIndex. `status` is written on failure alone.
bool ParseTransparentIndex(const char* command, const Arguments& parsed, int* index, int* status) {
    *index = kNoTransparentIndex;
    const std::string* text = parsed.Value("transparent");
    if (text == nullptr) return true;
    int64_t value = 0;
    if (!ParseInteger(*text, 0, 255, &value)) {
        *status = UsageError(
            command, "--transparent wants a palette index from 0 to 255, not '" + *text + "'");
        return false;
    }
    *index = static_cast<int>(value);
    return true;
}

const char* const kTransparentKeyText =
    "  --transparent RRGGBB|INDEX  fully transparent pixels take this colour or palette index\n"
    "                instead of the background (a note says which index), for gif, webp,\n"
    "                export and sheet --transparent INDEX to show them as transparent again\n";

bool ParseTransparentKey(const char* command, const Arguments& parsed, TransparentKey* key,
                         int* status) {
    *key = TransparentKey{};
    const std::string* text = parsed.Value("transparent");
    if (text == nullptr) return true;
    key->given = true;
    Background colour;
    // A leading '#' is not counted, so "#FF00FF" and "FF00FF" both have six digits. The colour
    // form is tried before the integer: "000012" is taken as a colour, not as index 12, while "12"
    // goes on to ParseInteger.
    const size_t digits = !text->empty() && (*text)[0] == '#' ? text->size() - 1 : text->size();
    if (digits == 6 && ParseBackground(*text, &colour)) {
        key->rgb[0] = colour.red;
        key->rgb[1] = colour.green;
        key->rgb[2] = colour.blue;
        return true;
    }
    int64_t value = 0;
    if (!ParseInteger(*text, 0, 255, &value)) {
        *status = UsageError(command,
                             "--transparent wants a colour RRGGBB or a palette index "
                             "from 0 to 255, not '" +
                                 *text + "'");
        return false;
    }
    key->index = static_cast<int>(value);
    return true;
}

bool ApplyTransparentKey(const TransparentKey& key, IndexedImage* image, int* index,
                         std::string* error) {
    *index = kNoTransparentIndex;
    // Past this point `clear` is read with the positions of `pixels`, so it must hold a flag for
    // each pixel.
    if (!key.given || image->clear.empty()) return true;
    // Clear pixels are left out because the last loop rewrites them all; an entry that only they
    // use counts as free.
    bool used[kPageColours] = {};
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        if (image->clear[i] == 0) used[image->pixels[i]] = true;
    }
    auto freeEntry = [&](int besides) {
        for (int e = 0; e < kPageColours; ++e) {
            if (!used[e] && e != besides) return e;
        }
        return kNoTransparentIndex;
    };
    const char* full =
        "all 256 palette entries are in use; none is left for the transparent "
        "pixels";
    std::vector<uint8_t>& rgb = image->paletteRgb;
    int entry = key.index;
    if (entry != kNoTransparentIndex) {
        // Visible pixels must leave the wanted entry, or they would vanish along with the key.
        // With key 0 and visible pixels on 0, 1 and 2, the lowest free entry is 3: entry 0's
        // colour is copied there, its visible pixels become 3 and `colours` is at least 4. The
        // copy has to come before the background overwrites the entry.
        if (used[entry]) {
            const int moved = freeEntry(entry);
            // Both ways to fail return before the picture is changed.
            if (moved == kNoTransparentIndex) {
                *error = full;
                return false;
            }
            std::copy_n(&rgb[3 * entry], 3, &rgb[3 * moved]);
            for (size_t i = 0; i < image->pixels.size(); ++i) {
                if (image->clear[i] == 0 && image->pixels[i] == entry) {
                    image->pixels[i] = static_cast<uint8_t>(moved);
                }
            }
            image->colours = std::max(image->colours, moved + 1);
        }
        // Players that do not know the key show the background there.
        const Background& under = CurrentBackground();
        rgb[3 * entry] = under.red;
        rgb[3 * entry + 1] = under.green;
        rgb[3 * entry + 2] = under.blue;
    } else {
        // The lowest used entry of exactly this colour wins, and visible pixels of the colour then
        // share the index with the clear ones.
        for (int e = 0; e < kPageColours && entry == kNoTransparentIndex; ++e) {
            if (used[e] && std::equal(key.rgb, key.rgb + 3, &rgb[3 * e])) entry = e;
        }
        // No visible pixel has the colour, so it needs a free entry, which is missing only when
        // all 256 are used.
        if (entry == kNoTransparentIndex) entry = freeEntry(kNoTransparentIndex);
        if (entry == kNoTransparentIndex) {
            *error = full;
            return false;
        }
        std::copy_n(key.rgb, 3, &rgb[3 * entry]);
    }
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        if (image->clear[i] != 0) image->pixels[i] = static_cast<uint8_t>(entry);
    }
    // `colours` reaches one past the highest index rather than counting colours: key 255 in a
    // picture of 16 colours makes it 256.
    image->colours = std::max(image->colours, entry + 1);
    *index = entry;
    return true;
}

// The set is sorted and without duplicates, so pages that agree on one entry get the short form,
// and entries 7 and 3 are listed as "3, 7".
std::string TransparentKeyNote(const std::set<int>& indices) {
    if (indices.empty()) return "no image has fully transparent pixels";
    if (indices.size() == 1) {
        const std::string n = std::to_string(*indices.begin());
        return "fully transparent pixels are palette index " + n + "; --transparent " + n +
               " on gif, webp, export and sheet shows them transparent";
    }
    std::string list;
    for (const int i : indices) list += (list.empty() ? "" : ", ") + std::to_string(i);
    return "fully transparent pixels are palette indices " + list +
           ", depending on the page (give --transparent INDEX to have one index on every page)";
}
