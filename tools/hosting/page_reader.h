// Reading a FLIC file through the module as a host does: fltInfo on an open handle, fltLoad for
// pages (stepping forward reuses the decoding state), fltFreeData at the end. The reader holds
// the file's shared lock while it is open, so that edits by other flic processes wait for it,
// and after every page it checks that the name still names the file it opened: fltLoad opens
// the file by name, and a file replaced in between would mix pages of two versions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/owners.h"
#include "tools/files/file_lock.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_range.h"

struct LoadedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;      // width x height indices, top row first
    std::vector<uint8_t> paletteRgb;  // 768 bytes read back from the page's palette handle
    uint32_t delay = 0;               // milliseconds, as fltLoad reports it
};

class PageReader {
  public:
    explicit PageReader(const FilterModule& module) : module_(module) {}
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Opens the file read-only through the kernel and probes it with fltInfo. RESULT_OPEN_FAILED
    // when the kernel cannot open it. Throws FileBusy when another process edits the file for
    // longer than the lock wait.
    Result Open(const std::string& path);
    // Throws FileChanged when the name no longer names the file that was opened.
    void ThrowIfChanged() const;
    const FileInfoRecord& info() const { return info_; }
    int32_t file() const { return file_ ? file_->get() : -1; }

    // fltLoad of one page (1-based) into `out`. When the module reports success but the rows
    // did not arrive as promised, the result is RESULT_READ_FAILED and problem() says why.
    // Throws FileChanged as ThrowIfChanged.
    Result Load(int32_t page, LoadedPicture* out);
    const std::string& problem() const { return problem_; }

  private:
    const FilterModule& module_;
    std::string path_;
    FileLock lock_;
    std::optional<OpenFile> file_;
    std::string problem_;
    FileInfoRecord info_{};
    DecodeStateHolder holder_{};
};

// Loads one page for a command that stops at the first page that does not load: on failure it
// says which page and why, and returns the exit status; kExitOk when the page is in `out`.
int LoadPageOrFail(PageReader& reader, const std::string& path, int64_t page, LoadedPicture* out);

// Opens the file for a command over a range of its pages and fits the range to the file's page
// count; on failure it says why and returns the exit status, kExitOk otherwise.
int OpenPageRange(PageReader& reader, const std::string& path, PageRange* range);
