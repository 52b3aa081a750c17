// Counts of what the kernel holds right now, for the test hooks.
#pragma once

#include <cstdint>

namespace qkernel {

int32_t LiveBlocks();    // KernelAlloc blocks not yet freed
int32_t LiveBitmaps();   // bitmap storages not yet freed
int32_t LiveFiles();     // open file handles
int32_t PaletteCount();  // distinct palettes

// Drops every palette reference waiting to be claimed (KernelTestForgetWaitingPalettes).
void ForgetUnclaimedPalettes();

}  // namespace qkernel
