// What the module keeps behind the decoding state that fltInfo hands the host: the host sees the
// FlicDecodeState record byte for byte as before, and the frame index lives in the same block,
// after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/file_check.h"
#include "container/frame_table.h"
#include "container/layouts.h"
#include "host/kernel.h"
#include "host/records.h"
#include "host/result.h"

// Where the records of the file start and which of them paint a whole picture, learnt as loads
// walk the file (the pages the header counts).
struct FrameIndex {
    FrameTable table;
    // The file the index and the canvas describe: another length or header means another file
    // (the index is learnt again); the bytes of the last record applied, hashed, must be the same
    // too before the canvas is built on, so that a record rewritten in place by another writer
    // is not drawn over. Older records are not read again: that would make every step forward
    // as slow as a replay.
    FileCheck check;
    // The canvas shows exactly framesApplied frames; false after a failed decode, so that the
    // next load starts again instead of building on a half-drawn picture.
    bool canvasTrusted = false;
    // Kept from load to load, so that a load allocates nothing: the bytes of the record being
    // decoded, and a row of the picture.
    uint8_t* recordBytes = nullptr;
    uint32_t recordCapacity = 0;
    uint8_t* rowBytes = nullptr;
    uint32_t rowCapacity = 0;
};

struct PersistentDecodeState {
    FlicDecodeState state;  // first, so that the host's pointer is the block's
    FrameIndex index;
    // fltInfo sets the canvas up without pixels, so that probing a file costs no picture's
    // memory; the first load gives it its storage.
    bool canvasStorage;
};
static_assert(offsetof(PersistentDecodeState, state) == 0);

// The index behind a state that fltInfo made (the block starts with the state and is aligned as
// the kernel aligns every block).
inline FrameIndex* FrameIndexOf(FlicDecodeState* state) {
    uint8_t* block = reinterpret_cast<uint8_t*>(state);
    return reinterpret_cast<FrameIndex*>(block + offsetof(PersistentDecodeState, index));
}

inline bool* CanvasStorageOf(FlicDecodeState* state) {
    uint8_t* block = reinterpret_cast<uint8_t*>(state);
    return reinterpret_cast<bool*>(block + offsetof(PersistentDecodeState, canvasStorage));
}

inline void ReleaseFrameIndex(FrameIndex* index) {
    index->table.Release();
    if (index->recordBytes != nullptr) KernelFree(index->recordBytes);
    if (index->rowBytes != nullptr) KernelFree(index->rowBytes);
    index->check = FileCheck{};
    index->canvasTrusted = false;
    index->recordBytes = nullptr;
    index->recordCapacity = 0;
    index->rowBytes = nullptr;
    index->rowCapacity = 0;
}

// What fltInfo does once its request is checked: reads and checks the header of the host's open
// file, fills the host's file record and, when the holder has no decoding state yet, attaches one.
Result ProbeFile(InfoRequest* request);
// The canvas's pixels, allocated and cleared on the first call.
Result EnsureCanvasStorage(FlicDecodeState* state);
// Gives back a decoding state that ProbeFile attached: its canvas, its frame index and the block.
void FreeDecodeState(FlicDecodeState* state);
