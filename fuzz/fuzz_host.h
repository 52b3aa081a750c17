// What every fuzz target needs of a host: the input as a memory file of the kernel, options
// drawn from the input's last bytes (so that a plain FLIC file is an input too), pages loaded
// through the exports, and the checks that end a run with a report when the module is wrong.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "edit/last_written.h"
#include "host/exports.h"
#include "host/kernel.h"
#include "kernel/test_hooks.h"

namespace flicfuzz {

using Bytes = std::vector<uint8_t>;

constexpr const char* kFileName = "fuzz.flc";
// Pages loaded for a check: enough to reach deltas on deltas, few enough for speed.
constexpr int32_t kMaxPages = 8;
// Inputs above 1 MiB only slow the fuzzer down.
constexpr size_t kMaxInputBytes = 1 << 20;

// A failed check ends the run: unhandled under the fuzzing engine, which reports the input;
// counted by the corpus replay, which goes on with the next input.
struct CheckFailed {
    const char* what;
};

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    throw CheckFailed{what};
}

inline void Expect(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// Every input works on memory files: nothing reaches the disk, and runs are fast.
inline void UseMemoryFiles() {
    static const bool on = [] {
        KernelTestUseMemoryFiles(1);
        return true;
    }();
    (void)on;
}

// The input split into the file and option bytes taken from its end.
class Input {
  public:
    Input(const uint8_t* data, size_t size, size_t optionBytes) {
        const size_t options = size < optionBytes ? size : optionBytes;
        file_.assign(data, data + size - options);
        options_.assign(data + size - options, data + size);
        options_.resize(optionBytes, 0);
    }
    const Bytes& file() const { return file_; }
    uint8_t Option(size_t k) const { return options_[k]; }

  private:
    Bytes file_;
    Bytes options_;
};

inline void PutFile(const Bytes& bytes) {
    Expect(
        KernelTestPutMemoryFile(kFileName, bytes.data(), static_cast<uint32_t>(bytes.size())) == 1,
        "memory file refused");
}

inline Bytes FileBytes() {
    const int32_t size = KernelTestGetMemoryFile(kFileName, nullptr, 0);
    if (size < 0) return {};
    Bytes bytes(static_cast<size_t>(size));
    KernelTestGetMemoryFile(kFileName, bytes.data(), static_cast<uint32_t>(size));
    return bytes;
}

// RGB of a palette handle's 256 entries; empty for an unknown handle.
inline Bytes PaletteRgb(uint32_t handle) {
    uint8_t entries[256 * 4];
    if (KernelGetPaletteEntries(handle, entries, 256) != 256) return {};
    Bytes rgb(768);
    for (int k = 0; k < 256; ++k) {
        rgb[3 * k] = entries[4 * k + 2];
        rgb[3 * k + 1] = entries[4 * k + 1];
        rgb[3 * k + 2] = entries[4 * k];
    }
    return rgb;
}

// Pages of pictures up to the module's budget are fuzzed. The runs' memory limit holds the canvas
// and a few pages of such a picture but not the pages of two versions of a file, so the rows of a
// page larger than kKeptPixels are kept as a 64-bit FNV-1a hash of its pixels instead.
constexpr size_t kKeptPixels = size_t{1} << 20;

struct Page {
    int32_t result = 0;
    Bytes pixels;
    uint64_t hash = 0;
    size_t hashed = 0;  // pixels taken into `hash`
    Bytes palette;
    bool large = false;

    void Begin(size_t picturePixels) {
        large = picturePixels > kKeptPixels;
        if (!large) pixels.reserve(picturePixels);
        hash = 14695981039346656037ull;
        hashed = 0;
    }
    void AddRow(const uint8_t* row, size_t width) {
        if (!large) {
            pixels.insert(pixels.end(), row, row + width);
            return;
        }
        for (size_t k = 0; k < width; ++k) hash = (hash ^ row[k]) * 1099511628211ull;
        hashed += width;
    }
    bool operator==(const Page& other) const {
        return pixels == other.pixels && hash == other.hash && hashed == other.hashed &&
               palette == other.palette;
    }
};

// One file read through fltInfo and fltLoad with one holder, as a viewer does.
class Reader {
  public:
    Reader() {
        std::memset(&holder_, 0, sizeof(holder_));
        std::memset(&info_, 0, sizeof(info_));
        const int32_t file = KernelOpen(kFileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        if (file < 0) return;
        InfoRequest request;
        std::memset(&request, 0, sizeof(request));
        request.fileHandle = file;
        request.fileInfo = &info_;
        request.pageNumber = 1;
        request.holder = &holder_;
        probed_ = fltInfo(&request);
        KernelClose(file);
    }
    ~Reader() {
        if (holder_.decodeState != nullptr) fltFreeData(holder_.decodeState, 0);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool ok() const { return probed_ == 1 && holder_.decodeState != nullptr; }
    int32_t pages() const { return ok() ? info_.totalPages : 0; }
    int32_t width() const { return info_.width; }

    Page Load(int32_t page) {
        Page out;
        rows_ = &out;
        width_ = static_cast<size_t>(info_.width);
        const int32_t height = info_.height;
        out.Begin(width_ * static_cast<size_t>(height > 0 ? height : 0));
        BitmapRecord bitmap;
        std::memset(&bitmap, 0, sizeof(bitmap));
        LoadRequest request;
        std::memset(&request, 0, sizeof(request));
        request.fileName = kFileName;
        request.bitmap = &bitmap;
        request.rowCallback = KeepRow;
        request.callbackContext = 0;
        request.pageNumber = page;
        request.holder = &holder_;
        current_ = this;
        out.result = fltLoad(&request);
        current_ = nullptr;
        if (out.result == 1) out.palette = PaletteRgb(bitmap.palette);
        // A page drawn before any palette chunk comes without a handle; its colour table is all
        // zero, and an edit that writes the page again as a full frame stores that table.
        if (out.result == 1 && out.palette.empty()) out.palette.assign(768, 0);
        // The host lets go of its bitmap, and with it of the palette handle.
        KernelReleaseBitmap(&bitmap);
        return out;
    }

  private:
    static int32_t KeepRow(uint32_t, BitmapRecord*, uint8_t* row, uint32_t, int32_t, int32_t,
                           uint32_t) {
        current_->rows_->AddRow(row, current_->width_);
        return 1;
    }

    static inline Reader* current_ = nullptr;
    DecodeStateHolder holder_;
    FileInfoRecord info_;
    int32_t probed_ = 0;
    Page* rows_ = nullptr;
    size_t width_ = 0;
};

// Pages 1, 2, ... of the file in order on one holder, up to kMaxPages or the first that fails;
// `*total` is the file's page count (0 when it does not probe).
inline std::vector<Page> LoadInOrder(int32_t* total) {
    std::vector<Page> pages;
    Reader reader;
    *total = reader.pages();
    if (!reader.ok() || reader.width() <= 0) return pages;
    for (int32_t p = 1; p <= reader.pages() && p <= kMaxPages; ++p) {
        Page page = reader.Load(p);
        if (page.result != 1) break;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Nothing the module allocated or opened stays behind a run, and every run starts as the first:
// the palettes that wait for a bitmap to claim them go at its end (the next run puts its own
// file in place of this one's).
class LiveCheck {
  public:
    LiveCheck() : before_(KernelTestLiveCounts()), palettes_(KernelTestPaletteCount()) {}
    ~LiveCheck() noexcept(false) {
        // The pictures the module keeps of the file it wrote last outlive a save by design.
        ForgetLastWritten();
        // No bitmap of the run is left to claim a waiting palette.
        KernelTestForgetWaitingPalettes();
        // A run that already failed a check may leave anything behind.
        if (std::uncaught_exceptions() > 0) return;
        const KernelLiveCounts after = KernelTestLiveCounts();
        Expect(after.blocks == before_.blocks, "a memory block stays allocated");
        Expect(after.bitmaps == before_.bitmaps, "a bitmap stays allocated");
        Expect(after.files == before_.files, "a file stays open");
        Expect(KernelTestPaletteCount() <= palettes_, "a palette stays referenced");
    }

  private:
    KernelLiveCounts before_;
    int32_t palettes_;
};

}  // namespace flicfuzz
