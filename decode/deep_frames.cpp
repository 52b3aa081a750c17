// The frame replay of deep-colour files: records found by their sizes from the first frame on,
// each read whole and its chunks handed to the deep decoders.
#include "decode/deep_frames.h"

#include <cstring>

#include "container/deep_colour.h"
#include "decode/deep_chunk_decoders.h"
#include "host/kernel.h"

namespace {

// Chunks that paint every pixel of the picture whatever was shown before.
constexpr uint32_t kWholePictureTypes = (1u << CHUNK_BLACK) | (1u << CHUNK_BYTE_RUN) |
                                        (1u << CHUNK_FLI_COPY) | (1u << CHUNK_DTA_BRUN) |
                                        (1u << CHUNK_DTA_COPY);

bool PaintsWholePicture(const RecordSpan& record) {
    return record.header.type == FRAME_TYPE && (record.chunkTypes & kWholePictureTypes) != 0;
}

}  // namespace

Result DeepDecoder::Begin(const FlicHeader& header, int32_t file) {
    Release();
    Result r = ValidateDeepHeader(header);
    if (r != RESULT_SUCCESS) return r;
    header_ = header;
    r = reader_.Begin(file);
    if (r != RESULT_SUCCESS) return r;
    r = canvas_.SetUp(header);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t records = header.frames;
    offsets_ = static_cast<uint32_t*>(KernelAlloc((records + 1) * sizeof(uint32_t)));
    paintsWhole_ = static_cast<uint8_t*>(KernelAlloc(records == 0 ? 1 : records));
    if (offsets_ == nullptr || paintsWhole_ == nullptr) {
        Release();
        return RESULT_NO_MEMORY;
    }
    offsets_[0] = FirstFrameOffset(header);
    return RESULT_SUCCESS;
}

void DeepDecoder::Release() {
    canvas_.Release();
    if (offsets_ != nullptr) KernelFree(offsets_);
    if (paintsWhole_ != nullptr) KernelFree(paintsWhole_);
    if (record_ != nullptr) KernelFree(record_);
    offsets_ = nullptr;
    paintsWhole_ = nullptr;
    record_ = nullptr;
    recordCapacity_ = 0;
    known_ = 0;
    framesApplied_ = 0;
    trusted_ = false;
}

Result DeepDecoder::Learn(uint32_t count) {
    while (known_ < count) {
        RecordSpan record;
        const Result r = reader_.ReadRecord(offsets_[known_], &record);
        if (r != RESULT_SUCCESS) return r;
        // The reader refuses a record that runs past the file, which the kernel's signed offsets
        // bound, so its end fits 32 bits.
        offsets_[known_ + 1] = static_cast<uint32_t>(NextRecordOffset(record));
        paintsWhole_[known_] = PaintsWholePicture(record) ? 1 : 0;
        ++known_;
    }
    return RESULT_SUCCESS;
}

Result DeepDecoder::Reserve(uint32_t size) {
    if (size <= recordCapacity_ && record_ != nullptr) return RESULT_SUCCESS;
    if (record_ != nullptr) KernelFree(record_);
    recordCapacity_ = 0;
    record_ = static_cast<uint8_t*>(KernelAlloc(size == 0 ? 1 : size));
    if (record_ == nullptr) return RESULT_NO_MEMORY;
    recordCapacity_ = size;
    return RESULT_SUCCESS;
}

Result DeepDecoder::Apply(uint32_t k) {
    const uint64_t offset = offsets_[k];
    // What the file holds of the record: it may end inside the last record's padding.
    const uint64_t length = reader_.fileLength();
    const uint64_t end = offsets_[k + 1] < length ? offsets_[k + 1] : length;
    const auto count = static_cast<uint32_t>(end - offset);
    Result r = Reserve(count);
    if (r != RESULT_SUCCESS) return r;
    r = reader_.ReadAt(offset, record_, count);
    if (r != RESULT_SUCCESS) return r;
    RecordSpan record;
    r = reader_.ParseRecord(offset, record_, count, &record);
    if (r != RESULT_SUCCESS) return r;
    // Records of other types are passed over by their size.
    if (record.header.type != FRAME_TYPE) return RESULT_SUCCESS;
    uint64_t at = offset + kFrameHeaderSize;
    for (uint32_t c = 0; c < record.header.chunks; ++c) {
        ChunkSpan chunk;
        r = reader_.ParseChunk(record, at, record_, count, &chunk);
        if (r != RESULT_SUCCESS) return r;
        at = chunk.end;
        r = ApplyChunk(chunk, record_, offset);
        if (r != RESULT_SUCCESS) return r;
    }
    return RESULT_SUCCESS;
}

Result DeepDecoder::ApplyChunk(const ChunkSpan& chunk, const uint8_t* record,
                               uint64_t recordOffset) {
    Payload payload(record + (chunk.payload - recordOffset), chunk.PayloadSize());
    switch (chunk.header.type) {
        // Colours mean nothing to a picture of true colours; the stamp is for thumbnails.
        case CHUNK_COLOR_256:
        case CHUNK_COLOR_64:
        case CHUNK_PSTAMP:
            return RESULT_SUCCESS;
        case CHUNK_BLACK:
            canvas_.Clear();
            return RESULT_SUCCESS;
        case CHUNK_BYTE_RUN:
            return DecodeDeepByteRun(&canvas_, payload);
        case CHUNK_DTA_BRUN:
            return DecodeDeepPixelRun(&canvas_, payload);
        case CHUNK_FLI_COPY:
        case CHUNK_DTA_COPY:
            return DecodeDeepCopy(&canvas_, payload);
        case CHUNK_DELTA_FLC:
        case CHUNK_DTA_LC:
            return DecodeDeepDelta(&canvas_, payload);
        default:
            return RESULT_BAD_FORMAT;
    }
}

Result DeepDecoder::DecodeToPage(uint32_t page) {
    if (offsets_ == nullptr || page == 0 || page > header_.frames) return RESULT_BAD_FORMAT;
    const bool forward = trusted_ && page > framesApplied_;
    const uint32_t from = forward ? framesApplied_ : 0;
    trusted_ = false;
    Result r = Learn(page);
    if (r != RESULT_SUCCESS) return r;
    // The last record from which the picture can be rebuilt alone.
    uint32_t key = from;
    for (uint32_t k = page; k > from; --k) {
        if (paintsWhole_[k - 1] != 0) {
            key = k - 1;
            break;
        }
    }
    if (!forward && paintsWhole_[key] == 0) canvas_.Clear();
    for (uint32_t k = key; k < page; ++k) {
        r = Apply(k);
        if (r != RESULT_SUCCESS) return r;
    }
    framesApplied_ = page;
    trusted_ = true;
    return RESULT_SUCCESS;
}
