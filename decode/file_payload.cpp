// The image chunk decoders on a file position: the bytes from there to the end of the file
// become the payload.
#include <cstdint>

#include "decode/chunk_decoders.h"

namespace {

// A seek that fails is reported as the read that could not be made.
template <typename Decode>
Result DecodeRestOfFile(int32_t file, Decode decode) {
    const int32_t at = KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
    if (at < 0) return RESULT_READ_FAILED;
    const int32_t end = KernelSeek(file, 0, KERNEL_SEEK_END);
    if (end < 0) return RESULT_READ_FAILED;
    if (KernelSeek(file, at, KERNEL_SEEK_SET) < 0) return RESULT_READ_FAILED;
    const uint32_t size = end > at ? static_cast<uint32_t>(end - at) : 0;
    KernelBlock bytes(size == 0 ? 1 : size);
    if (!bytes.ok()) return RESULT_NO_MEMORY;
    if (size != 0 && KernelRead(file, bytes.get(), size) != static_cast<int32_t>(size)) {
        return RESULT_READ_FAILED;
    }
    Payload payload(bytes.get(), size);
    const Result r = decode(payload);
    if (KernelSeek(file, at + static_cast<int32_t>(payload.consumed()), KERNEL_SEEK_SET) < 0) {
        return RESULT_READ_FAILED;
    }
    return r;
}

}  // namespace

Result DecodeDeltaFlc(const FlicHeader& header, BitmapRecord* target, int32_t file) {
    return DecodeRestOfFile(file, [&](Payload& p) { return DecodeDeltaFlc(header, target, p); });
}
Result DecodeDeltaFli(const FlicHeader& header, BitmapRecord* target, int32_t file) {
    return DecodeRestOfFile(file, [&](Payload& p) { return DecodeDeltaFli(header, target, p); });
}
Result DecodeByteRun(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file) {
    return DecodeRestOfFile(file,
                            [&](Payload& p) { return DecodeByteRun(width, rows, target, p); });
}
Result DecodeFliCopy(uint32_t width, int32_t rows, BitmapRecord* target, int32_t file) {
    return DecodeRestOfFile(file,
                            [&](Payload& p) { return DecodeFliCopy(width, rows, target, p); });
}
