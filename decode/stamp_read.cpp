// Decoding a PSTAMP chunk into a stamp bitmap, and the six-level colour cube of every stamp.
#include "decode/stamp_read.h"

#include <cstdint>
#include <cstring>

#include "decode/chunk_decoders.h"
#include "decode/payload_read.h"
#include "host/kernel.h"

namespace {

constexpr int kCubeLevels = 6;
constexpr uint32_t kPaletteEntrySize = 4;  // blue, green, red, 0
constexpr uint32_t kCubeTableBytes = 256 * kPaletteEntrySize;
constexpr uint32_t kTranslationTableSize = 256;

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

// A BYTE_RUN or FLI_COPY sub-chunk holds the stamp's own pixels, already cube indices.
Result DecodeStampPixels(uint16_t type, const StampPrelude& prelude, BitmapRecord* stamp,
                         int32_t file) {
    uint32_t palette = 0;
    Result r = BuildSixCubePalette(&palette);
    if (r != RESULT_SUCCESS) return r;
    if (type == CHUNK_BYTE_RUN) {
        r = DecodeByteRun(prelude.stamp.width, prelude.stamp.height, stamp, file);
    } else {
        r = DecodeFliCopy(prelude.stamp.width, prelude.stamp.height, stamp, file);
    }
    if (r != RESULT_SUCCESS) return r;
    r = KernelFinishStamp(stamp);
    if (r != RESULT_SUCCESS) return r;
    stamp->palette = palette;
    return RESULT_SUCCESS;
}

// The stamp becomes the first BYTE_RUN picture of the file, scaled to the stamp's size, each
// colour index replaced by its table entry. The file position is behind the table.
Result TranslateByteRunPicture(const FlicHeader& header, const StampPrelude& prelude,
                               const uint8_t* table, StampStorage& storage, int32_t file) {
    BitmapRecord* stamp = storage.get();
    Result r = storage.Allocate(header.width, header.height);
    if (r != RESULT_SUCCESS) return r;
    r = DecodeByteRun(header.width, header.height, stamp, file);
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

// Looks through the first `frames` records for a BYTE_RUN chunk and translates its picture into
// the stamp. Finding none leaves the stamp as allocated.
Result ScanForByteRun(const FlicHeader& header, const StampPrelude& prelude, const uint8_t* table,
                      StampStorage& storage, int32_t file) {
    if (KernelSeek(file, static_cast<int32_t>(kFlicHeaderSize), KERNEL_SEEK_SET) < 0) {
        return RESULT_SEEK_FAILED;
    }
    for (uint32_t block = 0; block < header.frames; ++block) {
        FrameHeader frame;
        if (KernelRead(file, &frame, kFrameHeaderSize) != static_cast<int32_t>(kFrameHeaderSize)) {
            return RESULT_READ_FAILED;
        }
        if (frame.type != FRAME_TYPE) {
            const Result r = PassOverRest(file, frame.size, kFrameHeaderSize);
            if (r != RESULT_SUCCESS) return r;
            continue;
        }
        for (uint32_t c = 0; c < frame.chunks; ++c) {
            ChunkHeader chunk;
            if (KernelRead(file, &chunk, kChunkHeaderSize) !=
                static_cast<int32_t>(kChunkHeaderSize)) {
                return RESULT_BAD_FORMAT;
            }
            if (chunk.type == CHUNK_BYTE_RUN) {
                return TranslateByteRunPicture(header, prelude, table, storage, file);
            }
            const Result r = PassOverRest(file, chunk.size, kChunkHeaderSize);
            if (r != RESULT_SUCCESS) return r;
        }
    }
    return RESULT_SUCCESS;
}

Result DecodeTranslatedStamp(const FlicHeader& header, const StampPrelude& prelude, uint8_t* table,
                             StampStorage& storage, int32_t file) {
    if (KernelRead(file, table, kTranslationTableSize) !=
        static_cast<int32_t>(kTranslationTableSize)) {
        return RESULT_READ_FAILED;
    }
    uint32_t palette = 0;
    Result r = BuildSixCubePalette(&palette);
    if (r != RESULT_SUCCESS) return r;
    const int32_t behindTable = KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
    if (behindTable < 0) return RESULT_SEEK_FAILED;
    r = ScanForByteRun(header, prelude, table, storage, file);
    if (r != RESULT_SUCCESS) return r;
    if (KernelSeek(file, behindTable, KERNEL_SEEK_SET) < 0) return RESULT_SEEK_FAILED;
    storage.get()->palette = palette;
    return RESULT_SUCCESS;
}

Result DecodeSubChunk(const FlicHeader& header, const StampPrelude& prelude, uint8_t* table,
                      StampStorage& storage, int32_t file) {
    switch (prelude.sub.type) {
        case CHUNK_BYTE_RUN:
        case CHUNK_FLI_COPY:
            return DecodeStampPixels(prelude.sub.type, prelude, storage.get(), file);
        case STAMP_XLAT256:
            return DecodeTranslatedStamp(header, prelude, table, storage, file);
        default:
            return RESULT_BAD_FORMAT;
    }
}

}  // namespace

void FillSixCubeEntries(uint8_t* entries) {
    std::memset(entries, 0, kCubeTableBytes);
    for (int r = 0; r < kCubeLevels; ++r) {
        for (int g = 0; g < kCubeLevels; ++g) {
            for (int b = 0; b < kCubeLevels; ++b) {
                uint8_t* entry =
                    entries + kPaletteEntrySize * ((r * kCubeLevels + g) * kCubeLevels + b);
                entry[0] = SixCubeLevel(b);
                entry[1] = SixCubeLevel(g);
                entry[2] = SixCubeLevel(r);
            }
        }
    }
}

Result PassOverRest(int32_t file, uint32_t size, uint32_t headerSize) {
    if (size < headerSize) return RESULT_BAD_FORMAT;
    const uint32_t rest = size - headerSize;
    // The kernel seeks by signed 32-bit offsets: no file that it addresses reaches that far.
    if (rest > static_cast<uint32_t>(INT32_MAX)) return RESULT_SEEK_FAILED;
    if (KernelSeek(file, static_cast<int32_t>(rest), KERNEL_SEEK_CURRENT) < 0) {
        return RESULT_SEEK_FAILED;
    }
    return RESULT_SUCCESS;
}

Result BuildSixCubePalette(uint32_t* handle) {
    uint8_t entries[kCubeTableBytes];
    FillSixCubeEntries(entries);
    const uint32_t palette = KernelCreatePalette(entries, kSixCubeColors);
    if (palette == 0) return RESULT_BAD_FORMAT;
    *handle = palette;
    return RESULT_SUCCESS;
}

Result DecodeStamp(const FlicHeader& header, int32_t file, uint8_t* table, BitmapRecord* stamp) {
    StampPrelude prelude;
    if (KernelRead(file, &prelude, sizeof(prelude)) != static_cast<int32_t>(sizeof(prelude))) {
        return RESULT_READ_FAILED;
    }
    StampStorage storage(stamp);
    Result r = storage.Allocate(prelude.stamp.width, prelude.stamp.height);
    if (r != RESULT_SUCCESS) return r;
    r = DecodeSubChunk(header, prelude, table, storage, file);
    if (r != RESULT_SUCCESS) return r;
    storage.Keep();
    return RESULT_SUCCESS;
}
