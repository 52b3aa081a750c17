// The check every export makes first, before anything is opened, allocated or called: the
// request itself, then each pointer field the export uses. A missing request or file name gets
// the export's code for a file it cannot name (fltInfo, given a handle rather than a name,
// RESULT_READ_FAILED: no header can be read); any other missing record or callback gets
// RESULT_BAD_FORMAT.
#pragma once

// True when none of the pointers is null. Fields are taken by value: the save request is a
// byte-packed record, whose fields cannot be bound to references.
template <typename... Pointers>
constexpr bool AllPresent(Pointers... pointers) {
    return ((pointers != nullptr) && ...);
}
