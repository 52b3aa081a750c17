// Test-only controls of the stand-in kernel: failure injection, counters of live resources and
// of the bytes moved to and from files, and files held in memory. Used by tests, benchmarks and
// fuzzers, never by the module.
#pragma once

#include <cstdint>

#include "host/call_convention.h"

#if defined(FLIC_KERNEL_BUILD)
#define KERNEL_TEST_API FLIC_DLL_EXPORT
#else
#define KERNEL_TEST_API FLIC_DLL_IMPORT
#endif

// Services whose calls can be made to fail the way they fail in life.
enum KernelService : int32_t {
    KERNEL_SERVICE_OPEN = 0,        // returns -1
    KERNEL_SERVICE_READ,            // short read: delivers nothing, returns 0
    KERNEL_SERVICE_WRITE,           // short write: stores nothing, returns 0 (-1 for a cut)
    KERNEL_SERVICE_SEEK,            // returns -1
    KERNEL_SERVICE_ALLOC,           // returns null
    KERNEL_SERVICE_INIT_BITMAP,     // returns RESULT_NO_MEMORY
    KERNEL_SERVICE_ALLOC_BITMAP,    // returns RESULT_NO_MEMORY
    KERNEL_SERVICE_GET_ROW,         // returns 0
    KERNEL_SERVICE_PUT_ROW,         // returns 0
    KERNEL_SERVICE_CREATE_PALETTE,  // returns 0
    KERNEL_SERVICE_RESIZE_BITMAP,   // returns RESULT_NO_MEMORY
    KERNEL_SERVICE_FINISH_STAMP,    // returns RESULT_NO_MEMORY
    KERNEL_SERVICE_COPY_BITMAP,     // returns RESULT_NO_MEMORY, the destination untouched
    KERNEL_SERVICE_COLOR_REDUCE,    // returns RESULT_NO_MEMORY, the pixels untouched
    KERNEL_SERVICE_COUNT
};

struct KernelLiveCounts {
    int32_t blocks;   // KernelAlloc blocks not yet freed
    int32_t bitmaps;  // bitmaps holding pixel storage
    int32_t files;    // open file handles
};

// Bytes the kernel moved between its buffers and the files themselves (the system's files, or
// the memory files), since the process started.
struct KernelTransferCounts {
    uint64_t bytesRead;
    uint64_t bytesWritten;
};

extern "C" {
// Make the nth call (1-based, counted from now) of a service fail; 0 disarms it.
KERNEL_TEST_API void FLIC_CALL KernelTestFailNthCall(KernelService service, int32_t n);
// Disarm every armed failure and restart the call counts.
KERNEL_TEST_API void FLIC_CALL KernelTestResetFailures();
// Calls of a service since the last reset.
KERNEL_TEST_API int32_t FLIC_CALL KernelTestCallCount(KernelService service);
// Whether the armed failure of a service has fired since it was armed.
KERNEL_TEST_API int32_t FLIC_CALL KernelTestFailureFired(KernelService service);
KERNEL_TEST_API KernelLiveCounts FLIC_CALL KernelTestLiveCounts();
// Palettes the kernel holds now (identical palettes share one handle; a palette goes when the
// last bitmap that uses it lets go).
KERNEL_TEST_API int32_t FLIC_CALL KernelTestPaletteCount();
// Lets go of every palette reference that no record holds: the makers' references nobody took
// and the holds left for bitmaps that rows went to. Only for a caller that holds no bitmap
// naming such a palette any more, as a fuzz run at its end, so that each run starts as the first.
KERNEL_TEST_API void FLIC_CALL KernelTestForgetWaitingPalettes();
KERNEL_TEST_API KernelTransferCounts FLIC_CALL KernelTestTransferCounts();

// Memory files. While switched on (non-zero), KernelOpen looks every name up among the memory
// files and never touches the file system; the services behave as for files on disk (open
// flags, truncation, 0-byte cuts, seeks, failure injection). Switching off keeps the files.
KERNEL_TEST_API void FLIC_CALL KernelTestUseMemoryFiles(int32_t on);
// Makes or replaces a memory file holding `size` bytes: 1, or 0 when memory runs out.
KERNEL_TEST_API int32_t FLIC_CALL KernelTestPutMemoryFile(const char* fileName,
                                                          const uint8_t* bytes, uint32_t size);
// The file's length (-1 when there is no such memory file); up to `capacity` of its bytes are
// copied to `buffer`, which may be null to ask for the length only. Bytes that open handles
// still buffer are part of the file.
KERNEL_TEST_API int32_t FLIC_CALL KernelTestGetMemoryFile(const char* fileName, uint8_t* buffer,
                                                          uint32_t capacity);
// 1 when the memory file existed; open handles keep its bytes until they close.
KERNEL_TEST_API int32_t FLIC_CALL KernelTestRemoveMemoryFile(const char* fileName);
KERNEL_TEST_API void FLIC_CALL KernelTestClearMemoryFiles();
// Makes the system refuse to store any byte of a file at or past offset `bytes`, as a full disk
// or a file size limit does: a write reaching past it stores what fits and reports the rest
// refused. 0 lifts the limit.
KERNEL_TEST_API void FLIC_CALL KernelTestLimitFileSize(int64_t bytes);
// Open flags of the most recent KernelOpen call (0 before any), so tests can show that an
// operation opens a file read-only even when run as a user whom permissions do not stop.
KERNEL_TEST_API uint32_t FLIC_CALL KernelTestLastOpenFlags();
}
