// The postage stamp of a file's first frame, copied into the host's bitmap.
#include <cstring>

#include "container/file_io.h"
#include "container/owners.h"
#include "container/record_reader.h"
#include "container/validate.h"
#include "host/kernel.h"
#include "stamp/stamp_read.h"

namespace {

// The destination changes only once the whole stamp has been decoded.
Result CopyStamp(const FlicHeader& header, const RecordReader& reader, const ChunkSpan& chunk,
                 BitmapRecord* destination) {
    // A failing DecodeStamp has already given back any storage of the stamp; releasing the
    // record again here would hand the kernel storage it no longer has.
    BitmapRecord stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    uint8_t table[kStampTableSize];
    const Result r = DecodeStamp(header, reader, chunk, table, &stamp);
    if (r != RESULT_SUCCESS) return r;
    // A copy the kernel could not make would hand the host an empty picture as its stamp.
    const Result copied = KernelCopyBitmap(destination, &stamp);
    KernelFreeBitmap(&stamp);
    return copied;
}

}  // namespace

Result GetStamp(const StampRequest& request) {
    // Reading the stamp changes nothing, so a read-only file gives its stamp too.
    OpenFile file(KernelOpen(request.fileName, KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return RESULT_OPEN_FAILED;
    FlicHeader header;
    Result r = ReadFileHeader(file.get(), &header);
    if (r != RESULT_SUCCESS) return r;
    // The check every other export makes: a file that is not a FLIC file has no stamp to give.
    r = ValidateHeader(header, nullptr, VALIDATE_ONLY);
    if (r != RESULT_SUCCESS) return r;
    RecordReader reader;
    r = reader.Begin(file.get());
    if (r != RESULT_SUCCESS) return r;
    ChunkSpan chunk;
    r = FindFirstFrameStamp(header, reader, &chunk);
    if (r != RESULT_SUCCESS) return r;
    return CopyStamp(header, reader, chunk, request.bitmap);
}
