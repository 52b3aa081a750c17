/*
 * Wraps the kernel's seek, read, write and row services so that callers get a Result instead of a
 * count or position to interpret. Record reads and writes go on from the file's current position,
 * so SeekTo or an earlier transfer must have put it in place; ReadFileHeader does its own seek.
 */
#include "container/file_io.h"

#include "host/kernel.h"

Result SeekTo(int32_t file, uint32_t offset) {
    // Checked before the cast: 0x80000000 would turn negative as a signed offset.
    if (offset > kMaxFileOffset) return RESULT_SEEK_FAILED;
    const int32_t at = KernelSeek(file, static_cast<int32_t>(offset), KERNEL_SEEK_SET);
    if (at < 0) return RESULT_SEEK_FAILED;
    return RESULT_SUCCESS;
}

Result CurrentPosition(int32_t file, uint32_t* position) {
    // Moving by 0 from the current place reports it without changing it.
    const int32_t at = KernelSeek(file, 0, KERNEL_SEEK_CURRENT);
    if (at < 0) return RESULT_SEEK_FAILED;
    *position = static_cast<uint32_t>(at);
    return RESULT_SUCCESS;
}

Result FileLength(int32_t file, uint32_t* length) {
    const int32_t at = KernelSeek(file, 0, KERNEL_SEEK_END);
    if (at < 0) return RESULT_SEEK_FAILED;
    *length = static_cast<uint32_t>(at);
    return RESULT_SUCCESS;
}

Result ReadRecord(int32_t file, void* record, uint32_t size) {
    // Only the full count passes: 100 bytes of 128 fail just as a negative answer does.
    if (KernelRead(file, record, size) != static_cast<int32_t>(size)) return RESULT_READ_FAILED;
    return RESULT_SUCCESS;
}

Result WriteRecord(int32_t file, const void* record, uint32_t size) {
    if (KernelWrite(file, record, size) != static_cast<int32_t>(size)) return RESULT_WRITE_FAILED;
    return RESULT_SUCCESS;
}

Result ReadFileHeader(int32_t file, FlicHeader* header) {
    Result r = SeekTo(file, 0);
    if (r != RESULT_SUCCESS) return r;
    return ReadRecord(file, header, sizeof(*header));
}

Result GetBitmapRow(BitmapRecord* bitmap, void* row, int32_t y, int32_t width) {
    if (KernelGetRow(bitmap, row, y, width) != width) return RESULT_READ_FAILED;
    return RESULT_SUCCESS;
}

Result PutBitmapRow(BitmapRecord* bitmap, const void* row, int32_t y, int32_t width) {
    if (KernelPutRow(bitmap, row, y, width) != width) return RESULT_WRITE_FAILED;
    return RESULT_SUCCESS;
}

Result WriteChunkHeader(uint32_t size, uint16_t type, int32_t file) {
    // Stores the size as given; it is the caller's to make it match the bytes that follow.
    const ChunkHeader chunk{size, type};
    return WriteRecord(file, &chunk, sizeof(chunk));
}
