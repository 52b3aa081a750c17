// The stand-in kernel as the module uses it across calls: an info handle that the host keeps
// open while the file is edited through another handle, and palette handles that the module
// hands to the host's bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/records.h"
#include "kernel/test_hooks.h"
#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// The exports this file calls, found in the built module.
struct Exports {
    Exports() {
        if (!library.ok()) return;
        info = reinterpret_cast<decltype(info)>(library.Symbol("fltInfo"));
        load = reinterpret_cast<decltype(load)>(library.Symbol("fltLoad"));
        deletePage = reinterpret_cast<decltype(deletePage)>(library.Symbol("fltDeletePage"));
        freeData = reinterpret_cast<decltype(freeData)>(library.Symbol("fltFreeData"));
    }
    bool ok() const { return info && load && deletePage && freeData; }

    LoadedModule library;
    int32_t(FLIC_CALL* info)(InfoRequest*) = nullptr;
    int32_t(FLIC_CALL* load)(LoadRequest*) = nullptr;
    int32_t(FLIC_CALL* deletePage)(DeletePageRequest*) = nullptr;
    int32_t(FLIC_CALL* freeData)(FlicDecodeState*, uint32_t) = nullptr;
};

int32_t Pages(Exports& module, int32_t file) {
    FileInfoRecord record{};
    InfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = &record;
    request.pageNumber = 1;
    const int32_t r = module.info(&request);
    return r == 1 ? record.totalPages : r;
}

TEST(KernelSharing, AnInfoHandleKeptOpenSeesADeletionMadeThroughAnother) {
    Exports module;
    ASSERT_TRUE(module.ok()) << module.library.error();
    TempDir dir;
    const std::string path = dir.path("edited.flc");
    WriteFileBytes(path, ReadFileBytes(SamplePath("pillow_2422.flc")));
    const int32_t kept = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
    ASSERT_GE(kept, 0);
    ASSERT_EQ(Pages(module, kept), 27);
    for (int32_t page : {5, 26, 1}) {
        DeletePageRequest request{path.c_str(), page};
        ASSERT_EQ(module.deletePage(&request), 1) << page;
        const int32_t fresh = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        const int32_t expected = Pages(module, fresh);
        KernelClose(fresh);
        EXPECT_EQ(Pages(module, kept), expected) << "after deleting page " << page;
    }
    EXPECT_EQ(Pages(module, kept), 24);
    KernelClose(kept);
    EXPECT_EQ(KernelTestLiveCounts().files, 0);
}

int32_t DropRow(uint32_t, BitmapRecord*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

// An animation of 4 x 2 pages, each with colours of its own.
Bytes PalettePerPage(uint32_t pages, uint32_t seed) {
    std::vector<Bytes> records;
    for (uint32_t p = 0; p < pages; ++p) {
        Bytes rgb(768, 0);
        const uint32_t k = seed + p;
        rgb[0] = static_cast<uint8_t>(k);
        rgb[1] = static_cast<uint8_t>(k >> 8);
        rgb[2] = static_cast<uint8_t>(k >> 16);
        records.push_back(Frame({FullPaletteChunk(rgb), CopyChunk(Bytes(8, 1))}));
    }
    HeaderFields fields;
    fields.frames = static_cast<uint16_t>(pages);
    return FlicFile(fields, records);
}

class Player {
  public:
    Player(Exports& module, const std::string& path) : module_(module), path_(path) {
        const int32_t file = KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ);
        FileInfoRecord record{};
        InfoRequest request{};
        request.fileHandle = file;
        request.fileInfo = &record;
        request.pageNumber = 1;
        request.holder = &box_.holder;
        result = module.info(&request);
        KernelClose(file);
    }
    ~Player() {
        if (box_.state() != nullptr) module_.freeData(box_.state(), 0);
    }
    void Stop() {
        if (box_.state() != nullptr) module_.freeData(box_.state(), 0);
        box_.holder.decodeState = nullptr;
    }
    int32_t Load(BitmapRecord* bitmap, int32_t page) {
        LoadRequest request{};
        request.fileName = path_.c_str();
        request.bitmap = bitmap;
        request.rowCallback = DropRow;
        request.pageNumber = page;
        request.holder = &box_.holder;
        return module_.load(&request);
    }

    int32_t result = 0;

  private:
    Exports& module_;
    std::string path_;
    HolderBox box_;
};

uint8_t FirstRed(uint32_t handle) {
    uint8_t entries[256 * 4] = {};
    if (KernelGetPaletteEntries(handle, entries, 256) != 256) return 0xEE;
    return entries[2];
}

// The module copies the canvas's handle into the host's bitmap and replaces the canvas's handle
// without releasing it: every host bitmap keeps the colours of its page, also once the canvas
// has moved on and the decoding state is gone; the palettes go when the host lets go of them.
TEST(KernelSharing, HostBitmapsKeepThePalettesTheModuleGaveThem) {
    Exports module;
    ASSERT_TRUE(module.ok()) << module.library.error();
    TempDir dir;
    const std::string path = dir.path("colours.flc");
    WriteFileBytes(path, PalettePerPage(3, 40));
    BitmapRecord first{};
    BitmapRecord second{};
    BitmapRecord third{};
    {
        Player player(module, path);
        ASSERT_EQ(player.result, 1);
        ASSERT_EQ(player.Load(&first, 1), 1);
        ASSERT_EQ(player.Load(&second, 2), 1);
        ASSERT_EQ(player.Load(&third, 3), 1);
        EXPECT_EQ(FirstRed(first.palette), 40);
        player.Stop();
    }
    EXPECT_EQ(FirstRed(first.palette), 40);
    EXPECT_EQ(FirstRed(second.palette), 41);
    EXPECT_EQ(FirstRed(third.palette), 42);
    const uint32_t handles[] = {first.palette, second.palette, third.palette};
    KernelReleaseBitmap(&first);
    KernelReleaseBitmap(&second);
    KernelReleaseBitmap(&third);
    for (uint32_t handle : handles) EXPECT_EQ(FirstRed(handle), 0xEE) << "released with the host's";
}

// Playing an animation whose every page has new colours through one host bitmap, as a viewer
// does, holds a bounded number of palettes however long it plays.
TEST(KernelSharing, PlayingAnimationsHoldsBoundedPalettes) {
    Exports module;
    ASSERT_TRUE(module.ok()) << module.library.error();
    TempDir dir;
    const std::string path = dir.path("long.flc");
    constexpr uint32_t kPages = 1200;
    WriteFileBytes(path, PalettePerPage(kPages, 100000));
    const int32_t baseline = KernelTestPaletteCount();
    BitmapRecord shown{};
    int32_t most = 0;
    for (int round = 0; round < 2; ++round) {
        Player player(module, path);
        ASSERT_EQ(player.result, 1);
        for (uint32_t page = 1; page <= kPages; ++page) {
            ASSERT_EQ(player.Load(&shown, static_cast<int32_t>(page)), 1);
            most = std::max(most, KernelTestPaletteCount() - baseline);
        }
        // Straight to the last page from a fresh state: every frame replaces the palette.
        Player jump(module, path);
        BitmapRecord last{};
        ASSERT_EQ(jump.Load(&last, 0), 1);
        EXPECT_EQ(FirstRed(last.palette), static_cast<uint8_t>(100000 + kPages - 1));
        KernelReleaseBitmap(&last);
    }
    EXPECT_LE(most, 1024 + 2);
    KernelReleaseBitmap(&shown);
    EXPECT_LE(KernelTestPaletteCount() - baseline, 1024);
}

}  // namespace
}  // namespace flictest
