// The check of an edit (a save or a deletion): a failed edit leaves the file byte for byte as it
// was; a successful one leaves the page count it promised, the page it wrote showing the host's
// picture and palette, and every page that loaded before showing the same picture at its new
// place.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "fuzz/fuzz_host.h"

namespace flicfuzz {

// Whether a failed save or deletion must leave the file as it was: an edit reserves its room
// before it moves anything and undoes what it did when a later step fails. Either can be
// switched off to look past such failures for other faults.
constexpr bool kCheckFailedSaveLeavesFile = true;
constexpr bool kCheckFailedDeleteLeavesFile = true;

struct EditedFile {
    int32_t pages = 0;                      // page count the file must have after the edit
    std::vector<std::optional<Page>> show;  // what pages 1, 2, ... must show (none: unknown)
};

inline void CheckEdit(const Bytes& before, int32_t result, const EditedFile& expected,
                      bool failureLeavesFile) {
    if (result != 1) {
        Expect(result < 1, "an edit reports neither success nor a failure code");
        if (failureLeavesFile) {
            Expect(FileBytes() == before, "a failed edit changed the file");
        }
        return;
    }
    int32_t total = 0;
    const std::vector<Page> after = LoadInOrder(&total);
    Expect(total == expected.pages, "an edit left another page count than it promised");
    const size_t checked = std::min<size_t>(expected.show.size(), kMaxPages);
    // Pages load in order up to the first that fails, so a page must load only when every page
    // before it is known to load.
    bool reachable = true;
    for (size_t k = 0; k < checked; ++k) {
        if (!expected.show[k].has_value()) {
            reachable = false;
            continue;
        }
        if (!reachable && k >= after.size()) continue;
        Expect(k < after.size(), "a page that loaded before an edit no longer loads");
        Expect(after[k] == *expected.show[k],
               "a page shows another picture or palette after an edit");
    }
}

// The pages known before the edit, as expectations for pages 1, 2, ...
inline std::vector<std::optional<Page>> Known(std::vector<Page> pages, int32_t total) {
    std::vector<std::optional<Page>> show(static_cast<size_t>(total > 0 ? total : 0));
    for (size_t k = 0; k < pages.size() && k < show.size(); ++k) show[k] = std::move(pages[k]);
    return show;
}

}  // namespace flicfuzz
