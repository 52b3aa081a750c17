/*
 * Decodes PNG files into palette indices or RGBA, and encodes pixel buffers to PNG either on disk
 * or in memory. The exported functions check sizes, build row pointers and own all buffers, then
 * hand them to one libpng read routine and one libpng write routine that run under setjmp. A
 * libpng error fills an ErrorSink in the caller's frame and jumps back, so it surfaces as a false
 * return with a message. Disk output is written to a StagedFile and committed only after the
 * stream has closed without error. No mutable state is shared between calls.
 */
#include "tools/images/png_io.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/base/file_reasons.h"
#include "tools/files/staged_file.h"
#include "tools/images/image_limits.h"

// libpng reports errors by longjmp, so the functions that call it hold only trivially
// destructible locals; everything with a destructor lives in the caller's frame.

namespace {

constexpr size_t kSignatureBytes = 8;
constexpr int kMaxPaletteEntries = 256;
// Ancillary chunks a file may make libpng keep, and the largest one it may allocate: text and
// colour-profile chunks are dropped past these instead of growing without bound.
constexpr png_uint_32 kMaxCachedChunks = 128;
// 8u << 20 is 8,388,608 bytes, so 8 MiB for one chunk.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// Handed to libpng as its error pointer. It lives in the frame that calls the libpng routine, so
// its text is still there after the jump has abandoned the routine's work.
struct ErrorSink {
    char message[256];
    char warning[256];  // the last warning, which may say why an error followed
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    // Going through "%s" keeps a percent sign in the message from being read as a format, and
    // snprintf cuts long text to 255 characters plus the terminator.
    std::snprintf(sink->message, sizeof(sink->message), "%s", message);
    // libpng requires its error handler not to return. The jump lands at the setjmp of the read or
    // write routine, which frees the structs and returns false.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    // Unlike the error handler this one returns, so libpng carries on, and a later warning
    // overwrites an earlier one. ReadPng looks here to explain a refused picture size.
    std::snprintf(sink->warning, sizeof(sink->warning), "%s", message);
}

const char* ColourTypeName(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE:
            return "palettised";
        case PNG_COLOR_TYPE_RGB:
            return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return "RGBA";
        case PNG_COLOR_TYPE_GRAY:
            return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "grey+alpha";
        default:
            return "unknown";
    }
}

// Reads the whole picture into `out`; `rows` is scratch for libpng's row pointers.
bool ReadWithLibpng(std::FILE* file, PngPicture* out, std::vector<png_bytep>* rows,
                    ErrorSink* sink) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(sink->message, sizeof(sink->message), "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // On the direct call setjmp gives 0 and the code goes on; after a libpng error it returns a
    // second time with 1, and this branch cleans up. The null test comes first, so a failed info
    // allocation takes the same exit. Every libpng call that can fail must come after this line,
    // or its jump would have nowhere valid to land.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // ReadPng has already consumed the 8 signature bytes from the stream. Without this call libpng
    // would look for them again at the current position and reject the file.
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    // libpng refuses larger sides while it reads the header; the pixel budget is checked below,
    // before any row is allocated.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Reads the header and the chunks before the image data, so size, palette and tRNS can be
    // queried below. The limits above must be set first to apply to these chunks.
    png_read_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    {
        // Gone before the next libpng call, which may jump back past it.
        const std::string refusal = PictureSizeRefusal(width, height);
        if (width == 0 || height == 0 || !refusal.empty()) {
            std::snprintf(sink->message, sizeof(sink->message), "%s",
                          refusal.empty() ? "picture without pixels" : refusal.c_str());
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
    }
    out->width = width;
    out->height = height;
    // The name describes the file, not the decoded buffer: a grey file is reported as "grey"
    // although its pixels come out as RGBA.
    out->colourType = ColourTypeName(colourType);
    out->palettised = colourType == PNG_COLOR_TYPE_PALETTE;
    // Sized to 768 bytes for every picture, palettised or not, so the entries a file omits read as
    // black.
    out->paletteRgb.assign(3 * kMaxPaletteEntries, 0);

    if (out->palettised) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            // Keeps the loop inside the 768 bytes. With a count of 2, bytes 0 to 5 are filled and
            // the rest stay 0.
            if (count > kMaxPaletteEntries) count = kMaxPaletteEntries;
            for (int i = 0; i < count; ++i) {
                out->paletteRgb[3 * i] = entries[i].red;
                out->paletteRgb[3 * i + 1] = entries[i].green;
                out->paletteRgb[3 * i + 2] = entries[i].blue;
            }
            out->paletteEntries = count;
        }
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        // Start from fully opaque, because tRNS may list fewer entries than the palette has; those
        // it leaves out keep 255.
        out->paletteAlpha.assign(kMaxPaletteEntries, 0xFF);
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
            if (alphaCount > kMaxPaletteEntries) alphaCount = kMaxPaletteEntries;
            for (int i = 0; i < alphaCount; ++i) out->paletteAlpha[i] = alpha[i];
        }
        png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
    } else {
        // From here on, every kind of file without a palette is brought to four 8-bit channels.
        // 16-bit samples lose their low byte.
        png_set_strip_16(png);
        png_set_expand(png);  // low-depth grey to 8 bits, tRNS to an alpha channel
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(png);
        }
        // Adds a fourth byte of 255 to pixels that have no alpha; alpha from the file or expanded
        // from tRNS is kept.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Recomputes the row size from the transformations requested above, so they all have to be set
    // before this call and png_get_rowbytes has to come after it.
    png_read_update_info(png, info);

    const size_t rowBytes = png_get_rowbytes(png, info);
    // For a width of 5, a palettised row must be 5 bytes and any other row 4 * 5 = 20. A 4-bit
    // palettised row takes 3 bytes in the file and reaches 5 only through the packing step. The
    // check matters because users of the picture index its pixels by this layout.
    const size_t expected = out->palettised ? width : 4 * static_cast<size_t>(width);
    if (rowBytes != expected) {
        std::snprintf(sink->message, sizeof(sink->message), "unexpected row layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out->pixels.assign(rowBytes * height, 0);
    rows->assign(height, nullptr);
    // The pointers lead into out->pixels, which must not be resized until the read has finished.
    for (uint32_t y = 0; y < height; ++y) (*rows)[y] = out->pixels.data() + rowBytes * y;
    png_read_image(png, rows->data());
    // Reads on to the end of the file, so an error in the chunks after the image data still fails
    // the read, even though out is already filled.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// How the rows are laid out: palettised with `entries` colours (the entry `clearIndex`, when
// not -1, fully transparent), or without a palette 8-bit RGB, or RGBA when `alpha`.
struct RowLayout {
    // Borrowed, not owned: the colours must outlive the write. A non-null pointer is also what
    // selects palettised output, in which case `alpha` is ignored.
    const png_color* palette = nullptr;
    int entries = 0;
    int clearIndex = -1;
    bool alpha = false;
};

bool WriteWithLibpng(std::FILE* file, uint32_t width, uint32_t height, png_bytep* rows,
                     const RowLayout& layout, ErrorSink* sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(sink->message, sizeof(sink->message), "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Same arrangement as in the reader: a libpng error returns here, and the caller remains
    // responsible for closing the file.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const int type = layout.palette != nullptr ? PNG_COLOR_TYPE_PALETTE
                     : layout.alpha            ? PNG_COLOR_TYPE_RGB_ALPHA
                                               : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.palette != nullptr) png_set_PLTE(png, info, layout.palette, layout.entries);
    // tRNS lists the opacities of the entries up to the last transparent one.
    png_byte opacity[256];
    // An index of -1 or one past the palette writes no tRNS, leaving every entry opaque. For
    // clearIndex 2 the list is 255, 255, 0 and its length 3; later entries are opaque by default.
    if (layout.palette != nullptr && layout.clearIndex >= 0 && layout.clearIndex < layout.entries) {
        std::fill_n(opacity, layout.clearIndex, png_byte{255});
        opacity[layout.clearIndex] = 0;
        png_set_tRNS(png, info, opacity, layout.clearIndex + 1, nullptr);
    }
    // Writes the header, palette and tRNS, so these must be set on `info` beforehand.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = OpenFailureReason(path);
        if (error->empty()) *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    png_byte signature[kSignatureBytes] = {};
    // A file shorter than 8 bytes gets the same answer as one with a different signature.
    if (std::fread(signature, 1, kSignatureBytes, file) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        std::fclose(file);
        *error = "not a PNG or GIF file";
        return false;
    }
    // Zeroed so that both texts are valid empty strings if libpng reports nothing; the warning is
    // searched below even when none was given.
    ErrorSink sink{};
    std::vector<png_bytep> rows;
    const bool ok = ReadWithLibpng(file, out, &rows, &sink);
    // libpng only borrows the stream, so it is closed here after success and failure alike.
    std::fclose(file);
    if (!ok) *error = std::string("cannot read PNG: ") + sink.message;
    // libpng refuses a side past the limit as invalid header data, after a warning that does
    // not say what the limit is.
    if (!ok && std::strstr(sink.warning, "user limit") != nullptr) {
        *error = std::string("cannot read PNG: ") + sink.warning + " (" + PictureLimitText() + ")";
    }
    return ok;
}

namespace {

// Writes the rows to a temporary file beside `path` and renames it into place when whole.
bool WriteStaged(const std::string& path, uint32_t width, uint32_t height, png_bytep* rows,
                 const RowLayout& layout, std::string* error) {
    StagedFile staged;
    if (!staged.Begin(path, error)) return false;
    std::FILE* file = std::fopen(staged.path().c_str(), "wb");
    if (file == nullptr) {
        *error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    ErrorSink sink{};
    const bool ok = WriteWithLibpng(file, width, height, rows, layout, &sink);
    // Closing flushes what stdio still buffers, so a write failure may show up only here. The
    // result therefore counts as much as libpng's own, and Commit must wait for it.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        // Saved before the next call can change errno. The message prefers the text from
        // NoSpaceReason, then libpng's, and uses this code when only the close failed.
        const int cause = errno;
        const std::string full = NoSpaceReason(path);
        *error = std::string("cannot write PNG: ") + (!full.empty() ? full
                                                      : !ok         ? std::string(sink.message)
                                                                    : SystemReason(cause));
        return false;
    }
    return staged.Commit(error, StagedFile::Flush::kNone);
}

}  // namespace

namespace {

// The rows and palette of a palettised page as libpng takes them.
struct PalettisedPage {
    // `layout` points into `palette`, and `rows` into the caller's pixels. The page is therefore
    // filled in place and used where it stands; a copy's layout would still refer to the
    // original's palette.
    std::vector<png_color> palette;
    std::vector<png_bytep> rows;
    RowLayout layout;
};

bool PreparePalettised(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                       const std::vector<uint8_t>& paletteRgb, int entries, int clearIndex,
                       PalettisedPage* page, std::string* error) {
    // The range of `entries` is tested first, so the conversion to size_t never sees a negative
    // number. For 16 entries at least 48 palette bytes are needed, while the pixel count must
    // match exactly.
    if (entries < 1 || entries > kMaxPaletteEntries ||
        paletteRgb.size() < 3 * static_cast<size_t>(entries) ||
        pixels.size() != static_cast<size_t>(width) * height) {
        *error = "picture or palette of the wrong size for a PNG";
        return false;
    }
    page->palette.resize(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        page->palette[i] =
            png_color{paletteRgb[3 * i], paletteRgb[3 * i + 1], paletteRgb[3 * i + 2]};
    }
    page->rows.resize(height);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng's write interface takes non-const row pointers but copies each row before working
        // on it, so the caller's pixels are not changed.
        page->rows[y] = const_cast<png_bytep>(pixels.data() + static_cast<size_t>(width) * y);
    }
    // Taken only after the palette has its final size, since resizing could move the entries.
    page->layout.palette = page->palette.data();
    page->layout.entries = entries;
    page->layout.clearIndex = clearIndex;
    return true;
}

}  // namespace

bool WritePalettisedPng(const std::string& path, uint32_t width, uint32_t height,
                        const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                        int entries, std::string* error, int clearIndex) {
    PalettisedPage page;
    if (!PreparePalettised(width, height, pixels, paletteRgb, entries, clearIndex, &page, error)) {
        return false;
    }
    return WriteStaged(path, width, height, page.rows.data(), page.layout, error);
}

namespace {

// The PNG of `rows` made in memory.
bool EncodeRows(uint32_t width, uint32_t height, png_bytep* rows, const RowLayout& layout,
                std::vector<uint8_t>* png, std::string* error) {
    char* bytes = nullptr;
    size_t size = 0;
    // The stream grows a heap buffer and publishes its address and length through `bytes` and
    // `size`. They are dependable only after a flush or close, hence the fclose before they are
    // read.
    std::FILE* file = open_memstream(&bytes, &size);
    if (file == nullptr) {
        *error = "out of memory";
        return false;
    }
    ErrorSink sink{};
    const bool ok = WriteWithLibpng(file, width, height, rows, layout, &sink);
    const bool closed = std::fclose(file) == 0;
    // On failure `png` keeps its former content.
    if (ok && closed) png->assign(bytes, bytes + size);
    // The buffer belongs to this function once the stream is closed, and has to be freed even when
    // encoding failed.
    std::free(bytes);
    if (!ok) *error = std::string("cannot write PNG: ") + sink.message;
    if (ok && !closed) *error = "out of memory";
    return ok && closed;
}

}  // namespace

bool EncodePalettisedPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                         const std::vector<uint8_t>& paletteRgb, int entries,
                         std::vector<uint8_t>* png, std::string* error, int clearIndex) {
    PalettisedPage page;
    if (!PreparePalettised(width, height, pixels, paletteRgb, entries, clearIndex, &page, error)) {
        return false;
    }
    return EncodeRows(width, height, page.rows.data(), page.layout, png, error);
}

bool EncodeRgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                  std::vector<uint8_t>* png, std::string* error) {
    // Starting the product with a size_t keeps it from being computed in 32 bits. A 10 x 2 picture
    // needs 60 bytes.
    if (rgb.size() != size_t{3} * width * height) {
        *error = "picture of the wrong size for a PNG";
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgb.data() + size_t{3} * width * y);
    }
    // A default RowLayout has no palette and no alpha, which makes the writer choose RGB.
    return EncodeRows(width, height, rows.data(), RowLayout{}, png, error);
}

bool WritePngBytes(const std::string& path, const std::vector<uint8_t>& png, std::string* error) {
    StagedFile staged;
    if (!staged.Begin(path, error)) return false;
    std::FILE* file = std::fopen(staged.path().c_str(), "wb");
    if (file == nullptr) {
        *error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Kept because fclose may overwrite errno before the message for a short write is built.
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !closed) {
        const std::string full = NoSpaceReason(path);
        *error = std::string("cannot write PNG: ") +
                 (!full.empty() ? full : std::string(std::strerror(wrote ? errno : writeErrno)));
        return false;
    }
    return staged.Commit(error, StagedFile::Flush::kNone);
}

bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rgb, std::string* error, bool alpha) {
    // Sets both the required size and the row stride: a 10-pixel row takes 30 bytes as RGB and 40
    // as RGBA. It must agree with layout.alpha below, from which libpng derives how many bytes to
    // read per row.
    const size_t channels = alpha ? 4 : 3;
    if (rgb.size() != channels * width * height) {
        *error = "picture of the wrong size for a PNG";
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgb.data() + channels * width * y);
    }
    RowLayout layout;
    layout.alpha = alpha;
    return WriteStaged(path, width, height, rows.data(), layout, error);
}
