// flic delete: one page removed through fltDeletePage.
#include <cstdio>
#include <string>

#include "tools/base/options.h"
#include "tools/base/report.h"
#include "tools/commands/commands.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/edit_target.h"
#include "tools/hosting/page_reader.h"

// Reads the page count under the lock, lets the module delete the page in a work file, and commits
// that only on success.
int RunDelete(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args, {{"in-place", false}}, &parsed, &error)) {
        return UsageError("delete", error);
    }
    if (parsed.positional.size() != 2) return UsageError("delete", "expected FILE and PAGE");
    const std::string& path = parsed.positional[0];
    int64_t page = 0;
    // The upper bound makes the later narrowing to int32_t lossless; 0 and negative numbers are
    // refused here.
    if (!ParseInteger(parsed.positional[1], 1, INT32_MAX, &page)) {
        return UsageError("delete",
                          "PAGE must be a page number from 1, not '" + parsed.positional[1] + "'");
    }

    const FilterModule* module = LoadFilterModule(&error);
    if (module == nullptr) return FailTool(error);
    EditTarget edit;
    // Taken before the pages are counted, so that the check of PAGE and the deletion concern the
    // same file.
    if (!edit.Lock(path, &error)) return Fail(path, error);
    int32_t pages = 0;
    {
        // The reader lives only in this block, so it is gone before the file is edited.
        PageReader reader(*module);
        const Result r = reader.Open(path);
        if (r != RESULT_SUCCESS) return FailModule(path, "cannot read", r);
        if (reader.deep() != nullptr) return Fail(path, DeepColourRefusal(reader));
        pages = reader.info().totalPages;
    }
    // The module would take a page past the end for the last one, or touch a file that names no
    // page; the tool asks for an existing page instead.
    if (pages == 0) return Fail(path, "has no pages to delete");
    if (page > pages) {
        return Fail(path, "has " + std::to_string(pages) + " pages; there is no page " +
                              std::to_string(page));
    }
    if (!edit.Begin(path, parsed.Has("in-place"), &error)) return Fail(path, error);
    DeletePageRequest request{};
    // The request only points at the path's characters, which belong to edit; edit must outlive
    // the call.
    request.fileName = edit.workPath().c_str();
    request.pageNumber = static_cast<int32_t>(page);
    const Result r = module->deletePage(&request);
    if (r != RESULT_SUCCESS) {
        return FailWrite(path, "cannot delete page " + std::to_string(page), r);
    }
    if (!edit.Commit(&error)) return Fail(path, error);
    // The count is worked out, not read back: deleting the only page reports 0 pages left.
    Summary(path + ": deleted page " + std::to_string(page) + ", " + std::to_string(pages - 1) +
            " page" + (pages - 1 == 1 ? "" : "s") + " left");
    return kExitOk;
}
