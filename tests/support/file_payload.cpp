/*
 * Runs the payload decoders on an open file: each overload passes a lambda to one template, which
 * reads the rest of the file into a kernel block, and the lambda calls the same-named overload
 * that takes a Payload.
 */
#include "tests/support/file_payload.h"

#include <cstdint>

#include "container/file_io.h"
#include "host/kernel.h"

namespace {

template <typename Decode>
Result DecodeRestOfFile(int32_t file, Decode decode) {
    uint32_t at = 0;
    uint32_t end = 0;
    Result r = CurrentPosition(file, &at);
    if (r == RESULT_SUCCESS) r = FileLength(file, &end);
    // The read has to start at `at`, wherever the length query left the position.
    if (r == RESULT_SUCCESS) r = SeekTo(file, at);
    if (r != RESULT_SUCCESS) return r;
    const uint32_t size = end > at ? end - at : 0;
    // An empty rest still asks for a block of one byte, while the payload gets the true size 0.
    KernelBlock bytes(size == 0 ? 1 : size);
    if (!bytes.ok()) return RESULT_NO_MEMORY;
    if (size != 0 && KernelRead(file, bytes.get(), size) != static_cast<int32_t>(size)) {
        return RESULT_READ_FAILED;
    }
    Payload payload(bytes.get(), size);
    r = decode(payload);
    // Done after a failed decode too, and a failed seek outranks the decoder's result. Starting at
    // 100 with 40 bytes consumed, the position ends at 140.
    const Result moved = SeekTo(file, at + payload.consumed());
    return moved != RESULT_SUCCESS ? moved : r;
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
