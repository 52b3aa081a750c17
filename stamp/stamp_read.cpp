// Finding and decoding a PSTAMP chunk into a stamp bitmap.
#include "stamp/stamp_read.h"

#include <cstdint>
#include <cstring>

#include "container/frame_table.h"
#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"
#include "host/kernel.h"

namespace {

// The longest BYTE_RUN run: a count byte of 127 and one data byte.
constexpr uint32_t kMaxRunPixels = 127;

// What follows a PSTAMP chunk header, read in one go: the stamp header and the header of the
// stamp's single sub-chunk.
struct FLIC_PACKED StampPrelude {
    StampHeader stamp;
    ChunkHeader sub;
};
static_assert(sizeof(StampPrelude) == sizeof(StampHeader) + kChunkHeaderSize);

// The stamp's pixel storage: released when a way out fails, and only while it is held, so that
// no record goes back to the kernel twice (the XLAT256 path gives up the first storage before it
// asks for the picture-sized one).
class StampStorage {
  public:
    explicit StampStorage(BitmapRecord* stamp) : stamp_(stamp) {}
    ~StampStorage() {
        if (!kept_) Release();
    }
    StampStorage(const StampStorage&) = delete;
    StampStorage& operator=(const StampStorage&) = delete;

    BitmapRecord* get() const { return stamp_; }
    // Storage of width x height at 8 bits, in place of any held before.
    Result Allocate(int32_t width, int32_t height) {
        Release();
        const Result r = KernelInitBitmap(stamp_, width, height, 8);
        if (r != RESULT_SUCCESS) return r;
        const Result allocated = KernelAllocBitmap(stamp_, 1);
        if (allocated != RESULT_SUCCESS) return allocated;
        held_ = true;
        return RESULT_SUCCESS;
    }
    void Release() {
        if (held_) KernelFreeBitmap(stamp_);
        held_ = false;
    }
    // The stamp is complete: its storage now belongs to the caller.
    void Keep() { kept_ = true; }

  private:
    BitmapRecord* stamp_;
    bool held_ = false;
    bool kept_ = false;
};

// Bytes that a BYTE_RUN picture of width x rows needs at the least: each row has its packet
// count byte, and a packet of two bytes covers at most 127 pixels.
uint64_t ByteRunFloor(uint32_t width, uint32_t rows) {
    const uint64_t packets = (static_cast<uint64_t>(width) + kMaxRunPixels - 1) / kMaxRunPixels;
    return static_cast<uint64_t>(rows) * (1 + 2 * packets);
}

// The stamp's declared size against what its chunk can hold, before anything is allocated: a
// stamp of no pixels, or more than its sub-chunk could describe, is not a stamp.
Result CheckStampSize(const FlicHeader& header, const StampPrelude& prelude, uint32_t rest,
                      uint64_t fileLength) {
    const uint32_t width = prelude.stamp.width;
    const uint32_t height = prelude.stamp.height;
    if (width == 0 || height == 0) return RESULT_BAD_FORMAT;
    switch (prelude.sub.type) {
        case CHUNK_FLI_COPY:
            if (static_cast<uint64_t>(width) * height > rest) return RESULT_BAD_FORMAT;
            break;
        case CHUNK_BYTE_RUN:
            if (ByteRunFloor(width, height) > rest) return RESULT_BAD_FORMAT;
            break;
        case STAMP_XLAT256:
            // A translated stamp is the file's picture scaled down: never larger than the
            // picture, which must itself be one that the file could hold.
            if (width > header.width || height > header.height) return RESULT_BAD_FORMAT;
            if (ByteRunFloor(header.width, header.height) > fileLength) return RESULT_BAD_FORMAT;
            break;
        default:
            break;
    }
    return RESULT_SUCCESS;
}

// A BYTE_RUN or FLI_COPY sub-chunk holds the stamp's own pixels, already cube indices.
Result DecodeStampPixels(uint16_t type, const StampPrelude& prelude, BitmapRecord* stamp,
                         Payload& payload) {
    uint32_t palette = 0;
    Result r = BuildSixCubePalette(&palette);
    if (r != RESULT_SUCCESS) return r;
    if (type == CHUNK_BYTE_RUN) {
        r = DecodeByteRun(prelude.stamp.width, prelude.stamp.height, stamp, payload);
    } else {
        r = DecodeFliCopy(prelude.stamp.width, prelude.stamp.height, stamp, payload);
    }
    if (r != RESULT_SUCCESS) return r;
    r = KernelFinishStamp(stamp);
    if (r != RESULT_SUCCESS) return r;
    stamp->palette = palette;
    return RESULT_SUCCESS;
}

// The stamp becomes the BYTE_RUN picture of `chunk`, scaled to the stamp's size, each colour
// index replaced by its table entry.
Result TranslateByteRunPicture(const FlicHeader& header, const StampPrelude& prelude,
                               const uint8_t* table, StampStorage& storage,
                               const RecordReader& reader, const ChunkSpan& chunk) {
    // The picture the chunk claims to hold is allocated only when the chunk could hold it.
    if (ByteRunFloor(header.width, header.height) > chunk.PayloadSize()) return RESULT_BAD_FORMAT;
    KernelBlock bytes(chunk.PayloadSize() == 0 ? 1 : chunk.PayloadSize());
    if (!bytes.ok()) return RESULT_NO_MEMORY;
    Result r = reader.ReadAt(chunk.payload, bytes.get(), chunk.PayloadSize());
    if (r != RESULT_SUCCESS) return r;
    BitmapRecord* stamp = storage.get();
    r = storage.Allocate(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    Payload payload(bytes.get(), chunk.PayloadSize());
    r = DecodeByteRun(header.width, header.height, stamp, payload);
    if (r != RESULT_SUCCESS) return r;
    const int32_t width = prelude.stamp.width;
    const int32_t height = prelude.stamp.height;
    r = KernelResizeBitmap(stamp, width, height, KERNEL_RESIZE_QUALITY);
    if (r != RESULT_SUCCESS) return r;
    // As wide as the stamp, whatever its width, so that no row is fetched into less.
    RowBuffer row(static_cast<uint32_t>(width));
    if (!row.ok()) return RESULT_NO_MEMORY;
    for (int32_t y = 0; y < height; ++y) {
        r = row.Load(stamp, static_cast<uint32_t>(y));
        if (r != RESULT_SUCCESS) return r;
        uint8_t* pixels = row.data();
        for (int32_t x = 0; x < width; ++x) pixels[x] = table[pixels[x]];
        r = row.Save(stamp, static_cast<uint32_t>(y));
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

// Looks through the file's first `frames` records, from its first frame on (where the stamp was
// found: bytes between the file header and that frame are no record of the file), for a BYTE_RUN
// chunk and translates its picture into the stamp. The frame table learns each record as the scan
// passes it, so that a record's size leads to the next as it does for every other walk. Finding
// none leaves the stamp as allocated.
Result ScanForByteRun(const FlicHeader& header, const StampPrelude& prelude, const uint8_t* table,
                      StampStorage& storage, const RecordReader& reader) {
    FrameTable frames;
    Result r = frames.Reset(header, header.frames);
    if (r != RESULT_SUCCESS) return r;
    while (frames.known() < frames.capacity()) {
        RecordSpan record;
        r = reader.ReadRecord(frames.Offset(frames.known()), &record);
        if (r != RESULT_SUCCESS) return r;
        if (record.header.type == FRAME_TYPE) {
            ChunkSpan chunk;
            bool found = false;
            r = reader.FindChunk(record, CHUNK_BYTE_RUN, &chunk, &found);
            if (r != RESULT_SUCCESS) return r;
            if (found)
                return TranslateByteRunPicture(header, prelude, table, storage, reader, chunk);
        }
        r = frames.Note(record);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result DecodeTranslatedStamp(const FlicHeader& header, const StampPrelude& prelude, uint8_t* table,
                             StampStorage& storage, Payload& payload, const RecordReader& reader) {
    Result r = payload.Copy(table, kStampTableSize);
    if (r != RESULT_SUCCESS) return r;
    uint32_t palette = 0;
    r = BuildSixCubePalette(&palette);
    if (r != RESULT_SUCCESS) return r;
    r = ScanForByteRun(header, prelude, table, storage, reader);
    if (r != RESULT_SUCCESS) return r;
    storage.get()->palette = palette;
    return RESULT_SUCCESS;
}

Result DecodeSubChunk(const FlicHeader& header, const StampPrelude& prelude, uint8_t* table,
                      StampStorage& storage, Payload& payload, const RecordReader& reader) {
    switch (prelude.sub.type) {
        case CHUNK_BYTE_RUN:
        case CHUNK_FLI_COPY:
            return DecodeStampPixels(prelude.sub.type, prelude, storage.get(), payload);
        case STAMP_XLAT256:
            return DecodeTranslatedStamp(header, prelude, table, storage, payload, reader);
        default:
            return RESULT_BAD_FORMAT;
    }
}

}  // namespace

Result DecodeStamp(const FlicHeader& header, const RecordReader& reader, const ChunkSpan& chunk,
                   uint8_t* table, BitmapRecord* stamp) {
    KernelBlock bytes(chunk.PayloadSize() == 0 ? 1 : chunk.PayloadSize());
    if (!bytes.ok()) return RESULT_NO_MEMORY;
    Result r = reader.ReadAt(chunk.payload, bytes.get(), chunk.PayloadSize());
    if (r != RESULT_SUCCESS) return r;
    Payload payload(bytes.get(), chunk.PayloadSize());
    StampPrelude prelude;
    r = payload.Copy(&prelude, sizeof(prelude));
    if (r != RESULT_SUCCESS) return r;
    r = CheckStampSize(header, prelude, payload.left(), reader.fileLength());
    if (r != RESULT_SUCCESS) return r;
    StampStorage storage(stamp);
    r = storage.Allocate(prelude.stamp.width, prelude.stamp.height);
    if (r != RESULT_SUCCESS) return r;
    r = DecodeSubChunk(header, prelude, table, storage, payload, reader);
    if (r != RESULT_SUCCESS) return r;
    storage.Keep();
    return RESULT_SUCCESS;
}

Result FindFirstFrameStamp(const FlicHeader& header, const RecordReader& reader, ChunkSpan* stamp) {
    RecordSpan frame;
    Result r = reader.ReadRecord(FirstFrameOffset(header), &frame);
    if (r != RESULT_SUCCESS) return r;
    bool found = false;
    r = reader.FindChunk(frame, CHUNK_PSTAMP, stamp, &found);
    if (r != RESULT_SUCCESS) return r;
    return found ? RESULT_SUCCESS : RESULT_NO_STAMP;
}
