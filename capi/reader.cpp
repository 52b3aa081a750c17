// Reading through the C API: a reader holds an open kernel file (by name, or over the caller's
// bytes), the file's header, a decoding state and its frame index, and reads pages with the
// format core's frame replay.
#include "capi/reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "capi/results.h"
#include "container/deep_colour.h"
#include "container/file_io.h"
#include "container/frame_delay.h"
#include "container/owners.h"
#include "container/palette_entries.h"
#include "container/validate.h"
#include "decode/decode_to_page.h"
#include "host/kernel.h"
#include "kernel/span_files.h"
#include "stamp/stamp_read.h"

namespace {

// The header was validated when the reader opened, so its type is FLC or FLI, or the extended
// type of deep-colour files, which counts in milliseconds as FLC files do.
FrameDelay DelayOf(const flic_reader& reader) {
    FrameDelay delay;
    const uint16_t type = reader.header.type == FLIC_TYPE_DTA ? FLIC_TYPE_FLC : reader.header.type;
    DelayOfSpeed(type, reader.header.speed, &delay);
    return delay;
}

// The pages a reader gives: the header's, or fewer where a lenient reader found the file ends.
uint32_t PagesOf(const flic_reader& reader) {
    return reader.lenient != nullptr ? reader.lenient->pages() : reader.header.frames;
}

// One page's delay in a unit of the delay rule; pages past the last are refused.
flic_result PageDelay(const flic_reader* reader, uint32_t page, uint64_t delay, uint32_t* out) {
    if (page >= PagesOf(*reader)) return FLIC_ERROR_INVALID_ARGUMENT;
    if (delay > UINT32_MAX) return FLIC_ERROR_BAD_FORMAT;
    *out = static_cast<uint32_t>(delay);
    return FLIC_OK;
}

// The first frame's PSTAMP chunk, if any.
Result FindStampChunk(const flic_reader& reader, RecordReader* records, ChunkSpan* stamp) {
    // The caller's record reader is begun here and stays usable afterwards, which Decode relies on
    // to read the chunk that was found.
    const Result r = records->Begin(reader.file);
    if (r != RESULT_SUCCESS) return r;
    return FindFirstFrameStamp(reader.header, *records, stamp);
}

// A decoded stamp whose storage goes with it.
class DecodedStamp {
  public:
    DecodedStamp() { std::memset(&bitmap_, 0, sizeof(bitmap_)); }
    ~DecodedStamp() {
        // Only a successful decode leaves storage to free.
        if (held_) KernelFreeBitmap(&bitmap_);
    }
    // A copy would free the same storage a second time.
    DecodedStamp(const DecodedStamp&) = delete;
    DecodedStamp& operator=(const DecodedStamp&) = delete;

    // Nothing here frees an earlier bitmap first, so call this once for each object.
    Result Decode(const flic_reader& reader) {
        RecordReader records;
        ChunkSpan chunk;
        Result r = FindStampChunk(reader, &records, &chunk);
        if (r != RESULT_SUCCESS) return r;
        uint8_t table[kStampTableSize];
        // A failed decode has given its storage back already.
        r = DecodeStamp(reader.header, records, chunk, table, &bitmap_);
        held_ = r == RESULT_SUCCESS;
        return r;
    }
    BitmapRecord* get() { return &bitmap_; }

  private:
    BitmapRecord bitmap_;
    bool held_ = false;
};

Result OpenCanvas(flic_reader* reader) {
    const Result r =
        SetUpCanvasBitmap(&reader->state.canvas, reader->header.width, reader->header.height);
    if (r != RESULT_SUCCESS) return r;
    // Set only after success, so that flic_close frees the canvas just when there is one.
    reader->canvasHeld = true;
    return RESULT_SUCCESS;
}

// What a lenient reader's walk passes over, counted for flic_get_passed_over.
class PassedOverCount : public PassedOverSink {
  public:
    explicit PassedOverCount(flic_passed_over* out) : out_(out) {}
    void Passed(const PassedOver& what) override {
        switch (what.kind) {
            case PassedOverKind::kUnknownChunk:
                if (out_->unknown_chunks++ == 0) out_->first_unknown_type = what.chunkType;
                break;
            case PassedOverKind::kFileEnds:
                out_->ended = 1;
                out_->stop_offset = what.offset;
                break;
            case PassedOverKind::kBadRecord:
                out_->refused = 1;
                out_->stop_offset = what.offset;
                break;
            case PassedOverKind::kShortPayload:
            case PassedOverKind::kChunkDamage:
                break;
        }
    }

  private:
    flic_passed_over* out_;
};

// The reader's lenient walk of its file (its header already read and checked).
Result OpenLenient(flic_reader* reader) {
    reader->lenient = new (std::nothrow) LenientReader(&reader->state);
    if (reader->lenient == nullptr) return RESULT_NO_MEMORY;
    PassedOverCount count(&reader->passedOver);
    Result r = reader->lenient->Open(reader->file, &count);
    if (r != RESULT_SUCCESS) return r;
    reader->passedOver.header_pages = reader->header.frames;
    reader->passedOver.sound_records = reader->lenient->steppedOverSound() ? 1 : 0;
    // Pages are decoded from here on with no one listening.
    reader->lenient->Listen(nullptr);
    return RESULT_SUCCESS;
}

// Takes the open kernel file `file` (closed on failure) and makes the reader.
flic_result OpenReader(int32_t file, const flic_open_options* options, flic_reader** out) {
    if (file < 0) return FLIC_ERROR_OPEN_FAILED;
    auto* reader = new (std::nothrow) flic_reader();
    if (reader == nullptr) {
        KernelClose(file);
        return FLIC_ERROR_NO_MEMORY;
    }
    reader->file = file;
    std::memset(&reader->state, 0, sizeof(reader->state));
    Result r = ReadFileHeader(file, &reader->header);
    reader->deep = r == RESULT_SUCCESS && DeepLayoutOf(reader->header) != DeepLayout::kNone;
    if (reader->deep) {
        r = reader->deepDecoder.Begin(reader->header, file);
    } else if (r == RESULT_SUCCESS) {
        r = ValidateHeader(reader->header, nullptr, VALIDATE_ONLY);
    }
    if (r == RESULT_SUCCESS) r = FileLength(file, &reader->fileLength);
    if (r == RESULT_SUCCESS && !reader->deep) r = OpenCanvas(reader);
    // A deep-colour file is read by its own replay, strictly whatever the options say.
    if (r == RESULT_SUCCESS && !reader->deep && options != nullptr &&
        (options->flags & FLIC_OPEN_LENIENT) != 0) {
        r = OpenLenient(reader);
    }
    if (r != RESULT_SUCCESS) {
        flic_close(reader);
        return FromCore(r);
    }
    RecordReader records;
    ChunkSpan chunk;
    reader->hasStamp = FindStampChunk(*reader, &records, &chunk) == RESULT_SUCCESS;
    *out = reader;
    return FLIC_OK;
}

// Options this version reads: their size must cover the fields it knows, and no flag it does
// not know may be set.
bool OptionsFit(const flic_open_options* options) {
    if (options == nullptr) return true;
    return options->size >= sizeof(flic_open_options) && (options->flags & ~FLIC_OPEN_LENIENT) == 0;
}

// Brings the canvas to page `page` (0-based): the deep canvas for a deep-colour file.
flic_result DecodePage(flic_reader* reader, uint32_t page) {
    if (reader->lenient != nullptr) {
        if (page >= reader->lenient->pages()) return FLIC_ERROR_INVALID_ARGUMENT;
        return FromCore(reader->lenient->Decode(page));
    }
    if (page >= reader->header.frames) return FLIC_ERROR_INVALID_ARGUMENT;
    if (reader->deep) return FromCore(reader->deepDecoder.DecodeToPage(page + 1));
    return FromCore(DecodeToPage(reader->header, reader->file, &reader->state, &reader->index,
                                 static_cast<uint16_t>(page + 1)));
}

flic_result CopyRows(BitmapRecord* bitmap, uint8_t* pixels, size_t stride) {
    const int32_t width = bitmap->width;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        // Rows start a stride apart and only the width is asked for: with width 320 and stride
        // 512, row 2 starts at byte 1024. The product is taken in size_t so that it does not
        // overflow 32 bits.
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        // A short row ends the copy, with the rows before it already in the caller's buffer.
        if (KernelGetRow(bitmap, row, y, width) != width) return FLIC_ERROR_READ_FAILED;
    }
    return FLIC_OK;
}

}  // namespace

extern "C" {

FLIC_API flic_result flic_open_file(const char* path, flic_reader** reader) {
    return flic_open_file_ex(path, nullptr, reader);
}

FLIC_API flic_result flic_open_memory(const void* data, size_t size, flic_reader** reader) {
    return flic_open_memory_ex(data, size, nullptr, reader);
}

FLIC_API flic_result flic_open_file_ex(const char* path, const flic_open_options* options,
                                       flic_reader** reader) {
    if (path == nullptr || reader == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *reader = nullptr;
    if (!OptionsFit(options)) return FLIC_ERROR_INVALID_ARGUMENT;
    return OpenReader(KernelOpen(path, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ), options, reader);
}

FLIC_API flic_result flic_open_memory_ex(const void* data, size_t size,
                                         const flic_open_options* options, flic_reader** reader) {
    if (data == nullptr || reader == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *reader = nullptr;
    if (!OptionsFit(options)) return FLIC_ERROR_INVALID_ARGUMENT;
    // The kernel addresses files with signed 32-bit offsets.
    if (size > static_cast<size_t>(kMaxFileOffset)) return FLIC_ERROR_INVALID_ARGUMENT;
    return OpenReader(qkernel::OpenSpanFile(static_cast<const uint8_t*>(data), size), options,
                      reader);
}

FLIC_API flic_result flic_get_passed_over(const flic_reader* reader, flic_passed_over* out) {
    if (reader == nullptr || out == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *out = reader->passedOver;
    return FLIC_OK;
}

FLIC_API flic_result flic_close(flic_reader* reader) {
    if (reader == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (reader->canvasHeld) {
        KernelReleaseBitmap(&reader->state.canvas);
        KernelFreeBitmap(&reader->state.canvas);
    }
    ReleaseFrameIndex(&reader->index);
    delete reader->lenient;
    if (reader->file >= 0) KernelClose(reader->file);
    delete reader;
    return FLIC_OK;
}

FLIC_API flic_result flic_get_info(const flic_reader* reader, flic_info* info) {
    if (reader == nullptr || info == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    const FlicHeader& header = reader->header;
    flic_info out{};
    out.width = header.width;
    out.height = header.height;
    out.pages = reader->lenient != nullptr ? reader->lenient->pages() : header.frames;
    out.type = header.type;
    out.depth = PictureDepth(header);
    out.speed = header.speed;
    out.ticks_per_second = DelayOf(*reader).ticksPerSecond;
    out.file_size = reader->fileLength;
    out.has_stamp = reader->hasStamp ? 1 : 0;
    *info = out;
    return FLIC_OK;
}

FLIC_API flic_result flic_get_pixel_depth(const flic_reader* reader, uint32_t* depth) {
    if (reader == nullptr || depth == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    *depth = reader->deep ? DeepLayoutBits(reader->deepDecoder.canvas().layout()) : 8;
    return FLIC_OK;
}

FLIC_API flic_result flic_page_delay_us(const flic_reader* reader, uint32_t page,
                                        uint32_t* delay_us) {
    if (reader == nullptr || delay_us == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    return PageDelay(reader, page, DelayMicroseconds(DelayOf(*reader)), delay_us);
}

FLIC_API flic_result flic_page_delay_ms(const flic_reader* reader, uint32_t page,
                                        uint32_t* delay_ms) {
    if (reader == nullptr || delay_ms == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    return PageDelay(reader, page, DelayMilliseconds(DelayOf(*reader)), delay_ms);
}

FLIC_API flic_result flic_read_page(flic_reader* reader, uint32_t page, uint8_t* pixels,
                                    size_t stride, size_t size, uint8_t* palette) {
    if (reader == nullptr || pixels == nullptr || palette == nullptr) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    if (reader->deep) return FLIC_ERROR_NOT_PALETTISED;
    if (!BufferFits(reader->header.width, reader->header.height, stride, size)) {
        return FLIC_ERROR_BUFFER_TOO_SMALL;
    }
    const flic_result r = DecodePage(reader, page);
    if (r != FLIC_OK) return r;
    std::memcpy(palette, reader->state.palette, FLIC_PALETTE_BYTES);
    return CopyRows(&reader->state.canvas, pixels, stride);
}

FLIC_API flic_result flic_read_page_rgb(flic_reader* reader, uint32_t page,
                                        flic_pixel_format format, uint8_t* pixels, size_t stride,
                                        size_t size) {
    if (reader == nullptr || pixels == nullptr) return FLIC_ERROR_NULL_ARGUMENT;
    if (format != FLIC_PIXELS_RGB && format != FLIC_PIXELS_RGBA) return FLIC_ERROR_INVALID_ARGUMENT;
    const size_t channels = static_cast<size_t>(format);
    const size_t width = reader->header.width;
    if (width > SIZE_MAX / channels ||
        !BufferFits(width * channels, reader->header.height, stride, size)) {
        return FLIC_ERROR_BUFFER_TOO_SMALL;
    }
    flic_result r = DecodePage(reader, page);
    if (r != FLIC_OK) return r;
    if (reader->deep) {
        const DeepCanvas& canvas = reader->deepDecoder.canvas();
        for (uint32_t y = 0; y < canvas.height(); ++y) {
            canvas.RowToRgb(y, pixels + static_cast<size_t>(y) * stride,
                            static_cast<uint32_t>(channels));
        }
        return FLIC_OK;
    }
    std::vector<uint8_t> row;
    try {
        row.resize(width);
    } catch (...) {
        return FLIC_ERROR_NO_MEMORY;
    }
    // Each index's pixel as four bytes (the colour and an opaque alpha), so that a pixel is one
    // four-byte copy: for RGB the fourth byte is the next pixel's first, written over by it, and
    // the last pixel of a row copies its three.
    uint8_t table[kPaletteColours][4];
    const uint8_t* colours = reader->state.palette;
    for (size_t i = 0; i < kPaletteColours; ++i) {
        table[i][0] = colours[3 * i];
        table[i][1] = colours[3 * i + 1];
        table[i][2] = colours[3 * i + 2];
        table[i][3] = 255;
    }
    BitmapRecord* canvas = &reader->state.canvas;
    const uint8_t* indices = row.data();
    for (int32_t y = 0; y < canvas->height; ++y) {
        if (KernelGetRow(canvas, row.data(), y, canvas->width) != canvas->width) {
            return FLIC_ERROR_READ_FAILED;
        }
        uint8_t* out = pixels + static_cast<size_t>(y) * stride;
        if (width == 0) continue;
        if (channels == 4) {
            for (size_t x = 0; x < width; ++x) std::memcpy(out + 4 * x, table[indices[x]], 4);
            continue;
        }
        for (size_t x = 0; x + 1 < width; ++x) std::memcpy(out + 3 * x, table[indices[x]], 4);
        std::memcpy(out + 3 * (width - 1), table[indices[width - 1]], 3);
    }
    return FLIC_OK;
}

FLIC_API flic_result flic_stamp_size(flic_reader* reader, uint32_t* width, uint32_t* height) {
    if (reader == nullptr || width == nullptr || height == nullptr) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    // The size is taken from the decoded bitmap, so asking for it costs a full decode. The bitmap
    // is freed on return and the page canvas is not involved.
    DecodedStamp stamp;
    const Result r = stamp.Decode(*reader);
    if (r != RESULT_SUCCESS) return FromCore(r);
    *width = static_cast<uint32_t>(stamp.get()->width);
    *height = static_cast<uint32_t>(stamp.get()->height);
    return FLIC_OK;
}

FLIC_API flic_result flic_read_stamp(flic_reader* reader, uint8_t* pixels, size_t stride,
                                     size_t size, uint8_t* palette) {
    if (reader == nullptr || pixels == nullptr || palette == nullptr) {
        return FLIC_ERROR_NULL_ARGUMENT;
    }
    DecodedStamp stamp;
    const Result r = stamp.Decode(*reader);
    if (r != RESULT_SUCCESS) return FromCore(r);
    BitmapRecord* bitmap = stamp.get();
    if (!BufferFits(static_cast<size_t>(bitmap->width), static_cast<size_t>(bitmap->height), stride,
                    size)) {
        return FLIC_ERROR_BUFFER_TOO_SMALL;
    }
    const flic_result copied = CopyRows(bitmap, pixels, stride);
    if (copied != FLIC_OK) return copied;
    uint8_t entries[KERNEL_PALETTE_BYTES];
    FillSixCubeEntries(entries);
    RgbFromEntries(entries, kPaletteColours, palette);
    return FLIC_OK;
}

}  // extern "C"
