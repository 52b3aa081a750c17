// Reading a FLIC file through the module as a host does: fltInfo on an open handle, fltLoad for
// pages (stepping forward reuses the decoding state), fltFreeData at the end. The reader holds
// the file's shared lock while it is open, so that edits by other flic processes wait for it,
// and after every page it checks that the name still names the file it opened: fltLoad opens
// the file by name, and a file replaced in between would mix pages of two versions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/owners.h"
#include "tools/files/file_lock.h"
#include "tools/hosting/lenient_pages.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_picture.h"
#include "tools/hosting/page_range.h"

// How the pages are read: through the module's exports, whose refusals are those of the host
// contract, or with the format core's lenient reader, which passes over what it does not know
// and says so (lenient_pages.h).
enum class ReadMode { kStrict, kLenient };

class DeepPageReader;
class SharedPalette;

class PageReader {
  public:
    explicit PageReader(const FilterModule& module, ReadMode mode = ReadMode::kStrict);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Opens the file read-only through the kernel and probes it with fltInfo (lenient: walks it
    // with the core's lenient reader, info() then counting the pages it gives). RESULT_OPEN_FAILED
    // when the kernel cannot open it. Throws FileBusy when another process edits the file for
    // longer than the lock wait.
    Result Open(const std::string& path);
    // Throws FileChanged when the name no longer names the file that was opened.
    void ThrowIfChanged() const;
    const FileInfoRecord& info() const { return info_; }
    int32_t file() const { return file_ ? file_->get() : -1; }
    // A deep-colour file, read over the format core (tools/host/deep_page_reader.h) since the
    // module takes 8-bit files only; its pages come as `rgb`.
    const DeepPageReader* deep() const { return deep_.get(); }
    // Deep pages made palettised as a true-colour image is (for the commands that write
    // palettes), with a note the first time a page of the file is reduced; with `shared`, all
    // onto its one palette, which has been chosen from every page.
    void GiveIndexedPages(SharedPalette* shared = nullptr) {
        indexedPages_ = true;
        shared_ = shared;
    }

    // fltLoad of one page (1-based) into `out`. When the module reports success but the rows
    // did not arrive as promised, the result is RESULT_READ_FAILED and problem() says why.
    // Throws FileChanged as ThrowIfChanged.
    Result Load(int32_t page, LoadedPicture* out);
    const std::string& problem() const { return problem_; }
    // The lenient reader, when the mode is lenient and the file is open.
    LenientPages* lenient() { return lenient_ ? &*lenient_ : nullptr; }

  private:
    Result LoadDeep(int32_t page, LoadedPicture* out);

    const FilterModule& module_;
    ReadMode mode_;
    std::optional<LenientPages> lenient_;
    std::string path_;
    FileLock lock_;
    std::optional<OpenFile> file_;
    std::string problem_;
    FileInfoRecord info_{};
    DecodeStateHolder holder_{};
    std::unique_ptr<DeepPageReader> deep_;
    bool indexedPages_ = false;
    SharedPalette* shared_ = nullptr;
};

// Loads one page for a command that stops at the first page that does not load: on failure it
// says which page and why, and returns the exit status; kExitOk when the page is in `out`.
int LoadPageOrFail(PageReader& reader, const std::string& path, int64_t page, LoadedPicture* out);

// Opens the file for a command over a range of its pages and fits the range to the file's page
// count; on failure it says why and returns the exit status, kExitOk otherwise.
int OpenPageRange(PageReader& reader, const std::string& path, PageRange* range);
