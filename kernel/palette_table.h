// The kernel's palettes: each distinct list of entries (blue, green, red, 0) is held once, named
// by a non-zero 32-bit handle, and kept while bitmaps use it.
//
// Bitmap records name their palette in a plain field that the module and hosts assign freely,
// so the kernel counts what it sees: every bitmap service first settles the record's palette
// (SettlePalette), counting a reference for the handle now in the field and dropping the one it
// counted before. A new handle carries one uncounted reference of its maker, which the first
// record seen using it at a service takes over; a record that is only seen as it goes never
// takes it, since the record the handle was made for may simply not have been asked for a row
// yet (a canvas of no rows never is). A record whose rows are read out (a page leaving a canvas
// for the host's bitmap, which the kernel never sees) keeps an extra hold on the palette it had
// then; when it hands out another one, or goes, that hold, like any reference that no record has
// taken over, waits among the last kMaxUnclaimed of them for a bitmap to show up with it. So a
// host bitmap that the module filled keeps its colours after the canvas moved on or the decoding
// state has gone, and the palettes of a long animation played through still go in the end. Handles
// are never given twice, so a record that still names a released palette finds it unknown, never
// another palette's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/kernel.h"
#include "host/records.h"

namespace qkernel {

constexpr int32_t kMaxPaletteEntries = KERNEL_PALETTE_ENTRIES;
constexpr uint32_t kPaletteEntryBytes = KERNEL_PALETTE_ENTRY_BYTES;
// References that no record holds are kept for the last this many of them (1 KiB a palette).
constexpr uint32_t kMaxUnclaimed = 1024;

// The handle of these entries (1..256 of them), with one reference for the caller; 0 when
// memory runs out.
uint32_t InternPalette(const uint8_t* entries, int32_t count);

// Copies a handle's entries into `entries` (room for 256) and returns their count; 0 for a
// handle the kernel does not hold.
int32_t PaletteEntries(uint32_t handle, uint8_t* entries);

// Bookkeeping of a record's palette, kept in the record's opaque bytes.
struct PaletteMarks {
    uint32_t counted;  // the handle this record holds a reference on
    uint32_t exposed;  // the handle this record holds for a bitmap its rows went to
    uint64_t at;       // the record's address when it took them; a copy elsewhere holds none
};

// Where a record's marks sit among its opaque bytes.
constexpr size_t kCountedAt = 0;
constexpr size_t kExposedAt = 4;
constexpr size_t kAddressAt = 8;

// Inline: every row service reads them, twice for a row read out.
inline void LoadMarks(const BitmapRecord* bitmap, PaletteMarks* marks) {
    std::memcpy(&marks->counted, bitmap->kernel52 + kCountedAt, sizeof(marks->counted));
    std::memcpy(&marks->exposed, bitmap->kernel52 + kExposedAt, sizeof(marks->exposed));
    std::memcpy(&marks->at, bitmap->kernel52 + kAddressAt, sizeof(marks->at));
}

// Counts the palette now named by the record (see above). Inline: every row service asks.
void SettlePaletteSlow(BitmapRecord* bitmap);
inline void SettlePalette(BitmapRecord* bitmap) {
    PaletteMarks marks;
    LoadMarks(bitmap, &marks);
    if (marks.at == reinterpret_cast<uintptr_t>(bitmap) && marks.counted == bitmap->palette) {
        return;
    }
    if (marks.at != reinterpret_cast<uintptr_t>(bitmap) && bitmap->palette == 0) return;
    SettlePaletteSlow(bitmap);
}

// The record's rows are read out: it holds its palette for the bitmap they go to.
void ExposePaletteSlow(BitmapRecord* bitmap);
inline void ExposePalette(BitmapRecord* bitmap) {
    SettlePalette(bitmap);
    PaletteMarks marks;
    LoadMarks(bitmap, &marks);
    if (marks.exposed == marks.counted) return;
    ExposePaletteSlow(bitmap);
}

// The record lets go of its palette: the reference it counted is dropped, its hold for an
// outside bitmap waits to be claimed.
void ReleasePalette(BitmapRecord* bitmap);

int32_t PaletteCount();

}  // namespace qkernel
