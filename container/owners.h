// Owners of kernel resources: each releases what it holds on every way out of a scope.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/kernel.h"
#include "host/limits.h"
#include "host/result.h"

// Canvases hold 8-bit palette indices, in storage the kernel allocates (flags 1).
constexpr int32_t kCanvasBitsPerPixel = 8;
constexpr int32_t kCanvasStorageFlags = 1;

// A canvas of width x height: set up, its storage allocated and cleared. A picture beyond the
// budget is RESULT_BAD_FORMAT before anything is allocated; on failure no storage is held.
inline Result SetUpCanvasBitmap(BitmapRecord* canvas, int32_t width, int32_t height) {
    if (!WithinPixelBudget(width, height)) return RESULT_BAD_FORMAT;
    Result r = KernelInitBitmap(canvas, width, height, kCanvasBitsPerPixel);
    if (r != RESULT_SUCCESS) return r;
    r = KernelAllocBitmap(canvas, kCanvasStorageFlags);
    if (r != RESULT_SUCCESS) return r;
    KernelClearBitmap(canvas);
    return RESULT_SUCCESS;
}

// A block from KernelAlloc.
class KernelBlock {
  public:
    explicit KernelBlock(uint32_t size) : data_(static_cast<uint8_t*>(KernelAlloc(size))) {}
    ~KernelBlock() {
        if (data_ != nullptr) KernelFree(data_);
    }
    KernelBlock(const KernelBlock&) = delete;
    KernelBlock& operator=(const KernelBlock&) = delete;

    bool ok() const { return data_ != nullptr; }
    uint8_t* get() const { return data_; }

  private:
    uint8_t* data_;
};

// A file handle from KernelOpen; negative means none.
class OpenFile {
  public:
    explicit OpenFile(int32_t handle) : handle_(handle) {}
    ~OpenFile() {
        if (handle_ >= 0) KernelClose(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool ok() const { return handle_ >= 0; }
    int32_t get() const { return handle_; }

  private:
    int32_t handle_;
};

// A scratch decoding state, zero-filled, whose canvas storage is released when it goes.
class ScratchState {
  public:
    ScratchState() { std::memset(&state_, 0, sizeof(state_)); }
    ~ScratchState() {
        KernelReleaseBitmap(&state_.canvas);
        KernelFreeBitmap(&state_.canvas);
    }
    ScratchState(const ScratchState&) = delete;
    ScratchState& operator=(const ScratchState&) = delete;

    FlicDecodeState* get() { return &state_; }

    // Canvas of width x height at 8 bits, storage allocated and cleared; a picture beyond the
    // budget is RESULT_BAD_FORMAT before anything is allocated.
    Result SetUpCanvas(int32_t width, int32_t height) {
        return SetUpCanvasBitmap(&state_.canvas, width, height);
    }

  private:
    FlicDecodeState state_;
};

// A local bitmap record (all zero before use) whose storage is freed when it goes, unless
// released earlier.
class ScratchBitmap {
  public:
    ScratchBitmap() { std::memset(&bitmap_, 0, sizeof(bitmap_)); }
    ~ScratchBitmap() { Free(); }
    ScratchBitmap(const ScratchBitmap&) = delete;
    ScratchBitmap& operator=(const ScratchBitmap&) = delete;

    BitmapRecord* get() { return &bitmap_; }
    void Free() {
        if (!freed_) KernelFreeBitmap(&bitmap_);
        freed_ = true;
    }

  private:
    BitmapRecord bitmap_;
    bool freed_ = false;
};
