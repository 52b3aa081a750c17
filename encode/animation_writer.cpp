// The whole-animation writer: each page is compared with the page before and written as the
// smallest of the frames the format offers, with the module's own line packers.
#include "encode/animation_writer.h"

#include <cstring>
#include <new>

#include "container/bytes.h"
#include "container/file_io.h"
#include "container/file_offset.h"
#include "container/layouts.h"
#include "container/owners.h"
#include "container/palette_entries.h"
#include "encode/frame_write.h"
#include "encode/line_pack.h"
#include "host/kernel.h"
#include "stamp/stamp_write.h"

namespace {

constexpr uint16_t kNewFileDepth = 8;
constexpr uint16_t kFlcFlags = 3;           // what a new FLC file carries
constexpr uint32_t kDeltaFlcHeadBytes = 2;  // line count
constexpr uint32_t kDeltaFliHeadBytes = 4;  // first line, line count
constexpr uint32_t kLineSkipsMostBytes = 8;
// The top bits of a DELTA_FLC line's first word: 11 a line skip, 10 the last-byte op word.
constexpr uint16_t kOpWordKind = 0xC000;
constexpr uint16_t kLastByteOpWord = 0x8000;
constexpr uint32_t kLongestPacket = 127;  // bytes one BYTE_RUN packet covers at most
// Frames a header counts: a 16-bit field that readers accept up to 4000.
constexpr uint32_t kMostPages = kMaxFrames;

// A block from KernelAlloc, released when it goes; null when none.
class Block {
  public:
    Block() = default;
    ~Block() { Reset(); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    bool Allocate(uint64_t size) {
        Reset();
        if (size == 0 || size > UINT32_MAX) return false;
        data_ = static_cast<uint8_t*>(KernelAlloc(static_cast<uint32_t>(size)));
        return data_ != nullptr;
    }
    void Reset() {
        if (data_ != nullptr) KernelFree(data_);
        data_ = nullptr;
    }
    uint8_t* get() const { return data_; }

  private:
    uint8_t* data_ = nullptr;
};

// The image chunk a frame carries, if any.
enum class ImageChunk { kNone, kDelta, kByteRun, kCopy };

// The stamp's rows packed as BYTE_RUN in place of its FLI_COPY sub-chunk, when that is
// smaller (stamps are pictures scaled down onto 216 colours: often long runs). `chunk` holds
// the chunk as PackStampChunk made it; the chunk's new size is returned.
uint32_t PackStampRows(uint8_t* chunk, uint32_t size, uint32_t width, uint32_t height) {
    constexpr uint32_t kHeadBytes = kStampChunkOverhead;
    constexpr uint32_t kSubChunkAt = kChunkHeaderSize + sizeof(StampHeader);
    if (width == 0 || height == 0 || width > kStampMaxWidth || height > kStampMaxHeight) {
        return size;
    }
    // A packed line takes at most two bytes a pixel and its count byte.
    uint8_t packed[kHeadBytes + kStampMaxHeight * (2 * kStampMaxWidth + 1)];
    uint32_t at = kHeadBytes;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t length = 0;
        PackByteRunLineCompact(chunk + kHeadBytes + y * width, width, packed + at, &length);
        at += length;
    }
    if (at >= size) return size;
    std::memcpy(chunk + kHeadBytes, packed + kHeadBytes, at - kHeadBytes);
    StoreU32(chunk, at);
    StoreU32(chunk + kSubChunkAt, at - kSubChunkAt);
    StoreU16(chunk + kSubChunkAt + 4, CHUNK_BYTE_RUN);
    return at;
}

}  // namespace

struct AnimationWriter::State {
    AnimationOptions options;
    AnimationSink sink;
    int32_t file = -1;  // opened by name: the kernel's handle
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixels = 0;
    bool fli = false;
    bool sixBitColours = false;  // COLOR_64: an FLI file's colours unless asked for 8 bits
    // FLI_COPY only at widths that are a multiple of 4: some readers expect its rows padded.
    bool copyAllowed = false;
    Block firstPage;  // page 1 as written
    Block lastPage;   // the page written last, as a reader holds it
    // Colours as a reader holds them: 8-bit entries, or the 6-bit values of COLOR_64 chunks.
    uint8_t firstColours[kPaletteBytes] = {};
    uint8_t lastColours[kPaletteBytes] = {};
    // Two chunk buffers: the smallest image chunk found so far, and the next one tried.
    Block buffers[2];
    mutable DeltaFlcLineScratch lineScratch;  // the line packer's working memory
    uint32_t capacity = 0;
    uint32_t position = 0;
    uint32_t secondFrame = 0;
    bool failed = false;

    ~State() {
        if (file >= 0) KernelClose(file);
    }

    Result Put(const void* bytes, uint32_t count);
    Result PutAt(uint32_t offset, const void* bytes, uint32_t count);
    Result PutRows(const uint8_t* page, uint32_t stride);
    bool SamePage(const uint8_t* page, uint32_t stride, const uint8_t* before) const;
    uint32_t PackDeltaFlc(const uint8_t* page, uint32_t stride, uint8_t* before, uint32_t limit,
                          uint8_t* out) const;
    uint32_t PackDeltaFli(const uint8_t* page, uint32_t stride, const uint8_t* before,
                          uint32_t limit, uint8_t* out) const;
    uint32_t PackByteRun(const uint8_t* page, uint32_t stride, uint32_t limit, uint8_t* out) const;
    Result WriteFrame(const uint8_t* page, uint32_t stride, const uint8_t* colours, uint8_t* before,
                      const uint8_t* beforeColours, const Block* stamp, uint32_t stampSize);
    Result MakeStamp(const uint8_t* page, uint32_t stride, const uint8_t* rgb, Block* chunk,
                     uint32_t* chunkSize);
};

Result AnimationWriter::State::PutAt(uint32_t offset, const void* bytes, uint32_t count) {
    if (count == 0) return RESULT_SUCCESS;
    if (file >= 0) {
        Result r = SeekTo(file, offset);
        if (r != RESULT_SUCCESS) return r;
        return WriteRecord(file, bytes, count);
    }
    return sink.write(sink.context, offset, static_cast<const uint8_t*>(bytes), count);
}

Result AnimationWriter::State::Put(const void* bytes, uint32_t count) {
    // Frames end where the kernel's signed offsets can still reach.
    uint32_t end = 0;
    if (OffsetAfter(position, count, &end) != RESULT_SUCCESS) return RESULT_WRITE_FAILED;
    if (count == 0) return RESULT_SUCCESS;
    const Result r =
        file >= 0 ? WriteRecord(file, bytes, count)
                  : sink.write(sink.context, position, static_cast<const uint8_t*>(bytes), count);
    if (r != RESULT_SUCCESS) return r;
    position += count;
    return RESULT_SUCCESS;
}

Result AnimationWriter::State::PutRows(const uint8_t* page, uint32_t stride) {
    for (uint32_t y = 0; y < height; ++y) {
        const Result r = Put(page + static_cast<size_t>(y) * stride, width);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

bool AnimationWriter::State::SamePage(const uint8_t* page, uint32_t stride,
                                      const uint8_t* before) const {
    for (uint32_t y = 0; y < height; ++y) {
        if (std::memcmp(page + static_cast<size_t>(y) * stride,
                        before + static_cast<size_t>(y) * width, width) != 0) {
            return false;
        }
    }
    return true;
}

// A whole DELTA_FLC chunk into `out`; 0 once it would pass `limit` bytes or the buffer.
uint32_t AnimationWriter::State::PackDeltaFlc(const uint8_t* page, uint32_t stride, uint8_t* before,
                                              uint32_t limit, uint8_t* out) const {
    uint32_t size = kChunkHeaderSize + kDeltaFlcHeadBytes;
    const uint32_t rowMost = DeltaFlcRowBytesMost(width) + kLineSkipsMostBytes;
    uint16_t lines = 0;
    uint32_t unchangedRows = 0;
    for (uint32_t y = 0; y < height; ++y) {
        if (size + rowMost > capacity) return 0;
        const uint8_t* now = page + static_cast<size_t>(y) * stride;
        // The compact packets leave the row before as it is.
        uint8_t* was = before + static_cast<size_t>(y) * width;
        // The line goes behind room for the skip words it may need; they move up to it.
        uint8_t* line = out + size + kLineSkipsMostBytes;
        const uint32_t lineBytes =
            PackDeltaFlcRow(was, now, width, line, DeltaFlcPacking::kCompact, &lineScratch);
        if (lineBytes == 0) {
            ++unchangedRows;
            continue;
        }
        // A line that begins with the last-byte op word (an odd row whose last byte no packet
        // could reach) is not written: ffmpeg (5.1) stores that byte past the row's end, where
        // it is not seen. The page is then another chunk, a whole picture if no other delta.
        if (width % 2 == 1 && (LoadU16(line) & kOpWordKind) == kLastByteOpWord) return 0;
        size += PackLineSkips(unchangedRows, out + size);
        std::memmove(out + size, line, lineBytes);
        size += lineBytes;
        unchangedRows = 0;
        ++lines;
        if (size > limit) return 0;
    }
    StoreU32(out, size);
    StoreU16(out + 4, CHUNK_DELTA_FLC);
    StoreU16(out + kChunkHeaderSize, lines);
    return size;
}

// A whole DELTA_FLI chunk into `out`, the rows from the first changed one to the last; 0 once
// it would pass `limit` bytes or the buffer, or for a row one line cannot hold.
uint32_t AnimationWriter::State::PackDeltaFli(const uint8_t* page, uint32_t stride,
                                              const uint8_t* before, uint32_t limit,
                                              uint8_t* out) const {
    uint32_t first = 0;
    while (first < height && std::memcmp(page + static_cast<size_t>(first) * stride,
                                         before + static_cast<size_t>(first) * width, width) == 0) {
        ++first;
    }
    uint32_t end = height;
    while (end > first && std::memcmp(page + static_cast<size_t>(end - 1) * stride,
                                      before + static_cast<size_t>(end - 1) * width, width) == 0) {
        --end;
    }
    uint32_t size = kChunkHeaderSize + kDeltaFliHeadBytes;
    const uint32_t rowMost = DeltaFliRowBytesMost(width);
    for (uint32_t y = first; y < end; ++y) {
        if (size + rowMost > capacity) return 0;
        const uint32_t lineBytes =
            PackDeltaFliRow(before + static_cast<size_t>(y) * width,
                            page + static_cast<size_t>(y) * stride, width, out + size);
        if (lineBytes == 0) return 0;
        size += lineBytes;
        if (size > limit) return 0;
    }
    StoreU32(out, size);
    StoreU16(out + 4, CHUNK_DELTA_FLI);
    StoreU16(out + kChunkHeaderSize, static_cast<uint16_t>(end > first ? first : 0));
    StoreU16(out + kChunkHeaderSize + 2, static_cast<uint16_t>(end - first));
    return size;
}

// A whole BYTE_RUN chunk into `out`; 0 once it would pass `limit` bytes.
uint32_t AnimationWriter::State::PackByteRun(const uint8_t* page, uint32_t stride, uint32_t limit,
                                             uint8_t* out) const {
    uint32_t size = kChunkHeaderSize;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t length = 0;
        PackByteRunLineCompact(page + static_cast<size_t>(y) * stride, width, out + size, &length);
        size += length;
        if (size > limit) return 0;
    }
    StoreU32(out, size);
    StoreU16(out + 4, CHUNK_BYTE_RUN);
    return size;
}

Result AnimationWriter::State::MakeStamp(const uint8_t* page, uint32_t stride, const uint8_t* rgb,
                                         Block* chunk, uint32_t* chunkSize) {
    *chunkSize = 0;
    ScratchBitmap source;
    Result r = KernelInitBitmap(source.get(), static_cast<int32_t>(width),
                                static_cast<int32_t>(height), kNewFileDepth);
    if (r != RESULT_SUCCESS) return r;
    r = KernelAllocBitmap(source.get(), 1);
    if (r != RESULT_SUCCESS) return r;
    for (uint32_t y = 0; y < height; ++y) {
        const int32_t put = KernelPutRow(source.get(), page + static_cast<size_t>(y) * stride,
                                         static_cast<int32_t>(y), static_cast<int32_t>(width));
        if (put != static_cast<int32_t>(width)) return RESULT_WRITE_FAILED;
    }
    uint8_t entries[KERNEL_PALETTE_BYTES];
    EntriesFromRgb(rgb, kPaletteColours, entries);
    source.get()->palette = KernelCreatePalette(entries, KERNEL_PALETTE_ENTRIES);
    if (source.get()->palette == 0) return RESULT_NO_MEMORY;

    ScratchBitmap stamp;
    uint32_t size = 0;
    r = PrepareStamp(source.get(), stamp.get(), &size);
    if (r != RESULT_SUCCESS) return r;
    if (!chunk->Allocate(size)) return RESULT_NO_MEMORY;
    r = PackStampChunk(stamp.get(), size, chunk->get());
    if (r != RESULT_SUCCESS) return r;
    *chunkSize = PackStampRows(chunk->get(), size, static_cast<uint32_t>(stamp.get()->width),
                               static_cast<uint32_t>(stamp.get()->height));
    return RESULT_SUCCESS;
}

// One frame that turns `before` (null: nothing yet, the first frame) into `page`.
Result AnimationWriter::State::WriteFrame(const uint8_t* page, uint32_t stride,
                                          const uint8_t* colours, uint8_t* before,
                                          const uint8_t* beforeColours, const Block* stamp,
                                          uint32_t stampSize) {
    // The first frame carries every colour: readers start from palettes of their own.
    uint8_t palette[kChunkHeaderSize + kPaletteChangesMostBytes];
    const uint32_t paletteBytes =
        PackPaletteChanges(beforeColours, colours, before == nullptr, palette + kChunkHeaderSize);
    const uint32_t paletteSize = paletteBytes == 0 ? 0 : kChunkHeaderSize + paletteBytes;
    if (paletteSize != 0) {
        StoreU32(palette, paletteSize);
        StoreU16(palette + 4, sixBitColours ? CHUNK_COLOR_64 : CHUNK_COLOR_256);
    }

    // The smallest image chunk that gives the page. Line deltas are tried first; a whole
    // picture is packed only when the best delta is larger than the least it could take.
    ImageChunk chosen = ImageChunk::kNone;
    uint32_t imageSize = 0;
    int best = 0;  // the buffer that holds the chosen chunk
    const uint32_t copySize = kChunkHeaderSize + pixels;
    // Each packer writes into the buffer the best chunk does not hold, and gives up once its
    // chunk cannot be the smaller.
    auto spare = [&]() { return buffers[chosen == ImageChunk::kNone ? best : 1 - best].get(); };
    auto limit = [&]() { return chosen == ImageChunk::kNone ? capacity : imageSize - 1; };
    auto consider = [&](ImageChunk kind, uint32_t size) {
        if (size == 0 || (chosen != ImageChunk::kNone && size >= imageSize)) return;
        if (kind != ImageChunk::kCopy && chosen != ImageChunk::kNone) best = 1 - best;
        chosen = kind;
        imageSize = size;
    };
    if (before != nullptr && SamePage(page, stride, before)) {
        chosen = ImageChunk::kNone;
    } else {
        if (before != nullptr) {
            if (!fli) {
                consider(ImageChunk::kDelta, PackDeltaFlc(page, stride, before, limit(), spare()));
            }
            // Byte-wise deltas are often smaller than word-wise ones, and the general readers
            // of FLC files read them too; the small players do not.
            if (fli || options.chunks == ChunkSet::kAny) {
                consider(ImageChunk::kDelta, PackDeltaFli(page, stride, before, limit(), spare()));
            }
        }
        const uint64_t packetsARow = (width + kLongestPacket - 1) / kLongestPacket;
        const uint64_t leastByteRun = kChunkHeaderSize + uint64_t{height} * (1 + 2 * packetsARow);
        if (chosen == ImageChunk::kNone || imageSize > leastByteRun) {
            consider(ImageChunk::kByteRun, PackByteRun(page, stride, limit(), spare()));
        }
        if (copyAllowed) consider(ImageChunk::kCopy, copySize);
        // Neither packing fitted its buffer: the rows as they are, which always decode.
        if (chosen == ImageChunk::kNone) {
            chosen = ImageChunk::kCopy;
            imageSize = copySize;
        }
    }

    const uint16_t chunks =
        static_cast<uint16_t>((stampSize != 0 ? 1 : 0) + (paletteSize != 0 ? 1 : 0) +
                              (chosen != ImageChunk::kNone ? 1 : 0));
    const uint64_t frameSize = uint64_t{kFrameHeaderSize} + stampSize + paletteSize + imageSize;
    if (!FileCanHold(frameSize)) return RESULT_WRITE_FAILED;
    uint8_t head[kFrameHeaderSize] = {};
    StoreU32(head, static_cast<uint32_t>(frameSize));
    StoreU16(head + 4, FRAME_TYPE);
    StoreU16(head + 6, chunks);
    Result r = Put(head, sizeof(head));
    if (r != RESULT_SUCCESS) return r;
    if (stampSize != 0) {
        r = Put(stamp->get(), stampSize);
        if (r != RESULT_SUCCESS) return r;
    }
    r = Put(palette, paletteSize);
    if (r != RESULT_SUCCESS) return r;
    switch (chosen) {
        case ImageChunk::kNone:
            return RESULT_SUCCESS;
        case ImageChunk::kDelta:
        case ImageChunk::kByteRun:
            return Put(buffers[best].get(), imageSize);
        case ImageChunk::kCopy: {
            uint8_t copy[kChunkHeaderSize];
            StoreU32(copy, copySize);
            StoreU16(copy + 4, CHUNK_FLI_COPY);
            r = Put(copy, sizeof(copy));
            if (r != RESULT_SUCCESS) return r;
            return PutRows(page, stride);
        }
    }
    return RESULT_SUCCESS;
}

AnimationWriter::AnimationWriter() = default;

AnimationWriter::~AnimationWriter() {
    if (state_ != nullptr) {
        state_->~State();
        KernelFree(state_);
    }
}

Result AnimationWriter::Open(const char* fileName, const AnimationOptions& options) {
    if (fileName == nullptr) return RESULT_NO_FILE_NAME;
    Result r = Begin(options);
    if (r != RESULT_SUCCESS) return r;
    const int32_t file = KernelOpen(fileName, KERNEL_OPEN_CREATE, KERNEL_PERMISSION_WRITE);
    if (file < 0) {
        state_->failed = true;
        return RESULT_OPEN_FAILED;
    }
    state_->file = file;
    return WriteHeaderPlace();
}

Result AnimationWriter::Open(const AnimationSink& sink, const AnimationOptions& options) {
    if (sink.write == nullptr) return RESULT_BAD_FORMAT;
    const Result r = Begin(options);
    if (r != RESULT_SUCCESS) return r;
    state_->sink = sink;
    return WriteHeaderPlace();
}

Result AnimationWriter::Begin(const AnimationOptions& options) {
    if (state_ != nullptr) return RESULT_BAD_FORMAT;
    const bool fli = options.format == AnimationFormat::kFli;
    if (options.width == 0 || options.height == 0) return RESULT_BAD_FORMAT;
    if (fli && (options.width > kFliMaxWidth || options.height > kFliMaxHeight || options.stamp)) {
        return RESULT_BAD_FORMAT;
    }
    void* place = KernelAlloc(sizeof(State));
    if (place == nullptr) return RESULT_NO_MEMORY;
    state_ = new (place) State;
    State& s = *state_;
    s.options = options;
    s.fli = fli;
    s.sixBitColours = fli && !options.fliEightBitColours;
    s.width = options.width;
    s.height = options.height;
    s.pixels = s.width * s.height;
    s.copyAllowed = s.width % 4 == 0;
    // A BYTE_RUN line takes at most two bytes a pixel and its count byte; a delta is given up
    // once it is larger than that, so both buffers are bounded by it (plus one line).
    const uint64_t wholeBytes = kChunkHeaderSize + uint64_t{s.height} * (2 * uint64_t{s.width} + 1);
    const uint64_t rowMost =
        (fli ? DeltaFliRowBytesMost(s.width) : DeltaFlcRowBytesMost(s.width)) + kLineSkipsMostBytes;
    const uint64_t deltaBytes = wholeBytes + rowMost + kChunkHeaderSize + kDeltaFliHeadBytes;
    if (!FileCanHold(deltaBytes) || !s.firstPage.Allocate(s.pixels) ||
        !s.lastPage.Allocate(s.pixels) || !s.buffers[0].Allocate(deltaBytes) ||
        !s.buffers[1].Allocate(deltaBytes) || (!fli && !s.lineScratch.Reserve(s.width))) {
        s.failed = true;
        return RESULT_NO_MEMORY;
    }
    s.capacity = static_cast<uint32_t>(deltaBytes);
    s.lineScratch.AllowByteSkips(true);
    return RESULT_SUCCESS;
}

// The header's place, written as zeros until Finish knows what it holds.
Result AnimationWriter::WriteHeaderPlace() {
    const uint8_t zeros[kFlicHeaderSize] = {};
    const Result r = state_->Put(zeros, sizeof(zeros));
    if (r != RESULT_SUCCESS) state_->failed = true;
    return r;
}

Result AnimationWriter::AddPage(const uint8_t* indices, uint32_t stride, const uint8_t* palette) {
    if (state_ == nullptr || state_->failed || indices == nullptr || palette == nullptr ||
        stride < state_->width) {
        return RESULT_BAD_FORMAT;
    }
    State& s = *state_;
    if (stats_.pages >= kMostPages) return RESULT_BAD_FORMAT;

    uint8_t colours[kPaletteBytes];
    for (uint32_t i = 0; i < kPaletteBytes; ++i) {
        if (s.sixBitColours) {
            colours[i] = static_cast<uint8_t>(palette[i] >> 2);
            if ((palette[i] & 3) != 0) stats_.coloursRounded = true;
        } else {
            colours[i] = palette[i];
        }
    }
    const bool first = stats_.pages == 0;
    Block stamp;
    uint32_t stampSize = 0;
    Result r = RESULT_SUCCESS;
    if (first && s.options.stamp) r = s.MakeStamp(indices, stride, palette, &stamp, &stampSize);
    if (r == RESULT_SUCCESS) {
        r = s.WriteFrame(indices, stride, colours, first ? nullptr : s.lastPage.get(),
                         s.lastColours, &stamp, stampSize);
    }
    if (r != RESULT_SUCCESS) {
        s.failed = true;
        return r;
    }
    for (uint32_t y = 0; y < s.height; ++y) {
        std::memcpy(s.lastPage.get() + static_cast<size_t>(y) * s.width,
                    indices + static_cast<size_t>(y) * stride, s.width);
    }
    std::memcpy(s.lastColours, colours, kPaletteBytes);
    if (first) {
        std::memcpy(s.firstPage.get(), s.lastPage.get(), s.pixels);
        std::memcpy(s.firstColours, colours, kPaletteBytes);
        s.secondFrame = s.position;
    }
    ++stats_.pages;
    stats_.bytes = s.position;
    return RESULT_SUCCESS;
}

Result AnimationWriter::RepeatPage() {
    if (state_ == nullptr || state_->failed || stats_.pages == 0) return RESULT_BAD_FORMAT;
    if (stats_.pages >= kMostPages) return RESULT_BAD_FORMAT;
    State& s = *state_;
    uint8_t head[kFrameHeaderSize] = {};
    StoreU32(head, kFrameHeaderSize);
    StoreU16(head + 4, FRAME_TYPE);
    const Result r = s.Put(head, sizeof(head));
    if (r != RESULT_SUCCESS) {
        s.failed = true;
        return r;
    }
    ++stats_.pages;
    stats_.bytes = s.position;
    return RESULT_SUCCESS;
}

Result AnimationWriter::SetChunks(ChunkSet chunks) {
    if (state_ == nullptr || state_->failed || stats_.pages != 0) return RESULT_BAD_FORMAT;
    state_->options.chunks = chunks;
    return RESULT_SUCCESS;
}

void AnimationWriter::SetSpeed(uint32_t speed) {
    if (state_ != nullptr) state_->options.speed = speed;
}

Result AnimationWriter::Finish() {
    if (state_ == nullptr || state_->failed || stats_.pages == 0) return RESULT_BAD_FORMAT;
    State& s = *state_;
    // The closing frame turns the last page back into page 1, colours included; a file of one
    // page has nothing to turn back and gets none.
    Result r = stats_.pages == 1 ? RESULT_SUCCESS
                                 : s.WriteFrame(s.firstPage.get(), s.width, s.firstColours,
                                                s.lastPage.get(), s.lastColours, nullptr, 0);
    if (r == RESULT_SUCCESS) {
        FlicHeader header;
        std::memset(&header, 0, sizeof(header));
        header.size = s.position;
        header.type = s.fli ? FLIC_TYPE_FLI : FLIC_TYPE_FLC;
        header.frames = static_cast<uint16_t>(stats_.pages);
        header.width = static_cast<uint16_t>(s.width);
        header.height = static_cast<uint16_t>(s.height);
        header.depth = kNewFileDepth;
        header.speed = s.options.speed;
        if (!s.fli) {
            // An FLI header has no room for these; its frames start behind it.
            header.flags = kFlcFlags;
            header.oframe1 = kFlicHeaderSize;
            header.oframe2 = s.secondFrame;
        }
        r = s.PutAt(0, &header, sizeof(header));
    }
    if (r == RESULT_SUCCESS && s.file >= 0) {
        r = SeekTo(s.file, s.position);
        // Ending the file here also writes out what the kernel still buffers, so that a full
        // disk is a failed write now rather than a short file after a close that cannot say so.
        const uint8_t nothing = 0;
        if (r == RESULT_SUCCESS) r = WriteRecord(s.file, &nothing, 0);
    }
    s.failed = true;  // finished: nothing more goes in
    if (r != RESULT_SUCCESS) return r;
    if (s.file >= 0) {
        KernelClose(s.file);
        s.file = -1;
    }
    stats_.bytes = s.position;
    return RESULT_SUCCESS;
}
