/*
 * Turns the optional --transparent text into a palette index, or reports a usage error and hands
 * its status back to the caller.
 */
#include "tools/transparency.h"

#include <string>

#include "tools/report.h"

const char* const kTransparentIndexText =
    "  --transparent INDEX  pixels of palette index INDEX (0 to 255) show nothing; FLIC files\n"
    "                have no transparency, so which index is the key colour is yours to say\n";

bool ParseTransparentIndex(const char* command, const Arguments& parsed, int* index, int* status) {
    *index = kNoTransparentIndex;
    const std::string* text = parsed.Value("transparent");
    // An absent option counts as success: `index` stays -1, which no accepted value can equal, and
    // `status` is left unwritten.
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
