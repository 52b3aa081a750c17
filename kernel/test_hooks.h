// Test-only controls of the stand-in kernel: failure injection and counters of live resources.
// Used by tests and fuzzers, never by the module.
#pragma once

#include <cstdint>

#define KERNEL_TEST_API __attribute__((visibility("default")))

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
    KERNEL_SERVICE_COUNT
};

struct KernelLiveCounts {
    int32_t blocks;   // KernelAlloc blocks not yet freed
    int32_t bitmaps;  // bitmaps holding pixel storage
    int32_t files;    // open file handles
};

extern "C" {
// Make the nth call (1-based, counted from now) of a service fail; 0 disarms it.
KERNEL_TEST_API void KernelTestFailNthCall(KernelService service, int32_t n);
// Disarm every armed failure and restart the call counts.
KERNEL_TEST_API void KernelTestResetFailures();
// Calls of a service since the last reset.
KERNEL_TEST_API int32_t KernelTestCallCount(KernelService service);
// Whether the armed failure of a service has fired since it was armed.
KERNEL_TEST_API int32_t KernelTestFailureFired(KernelService service);
KERNEL_TEST_API KernelLiveCounts KernelTestLiveCounts();
// Distinct palettes the kernel holds (identical palettes share one handle).
KERNEL_TEST_API int32_t KernelTestPaletteCount();
// Makes the system refuse to store any byte of a file at or past offset `bytes`, as a full disk
// or a file size limit does: a write reaching past it stores what fits and reports the rest
// refused. 0 lifts the limit.
KERNEL_TEST_API void KernelTestLimitFileSize(int64_t bytes);
// Open flags of the most recent KernelOpen call (0 before any), so tests can show that an
// operation opens a file read-only even when run as a user whom permissions do not stop.
KERNEL_TEST_API uint32_t KernelTestLastOpenFlags();
}
