// The save entry: request checks, the host's callbacks on every way out, and the choice of mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "edit/save.h"
#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// Drives fltSave through a table of requests and checks the result, the prepare and cleanup calls,
// the live kernel counts and the file left on disk. ChooseSaveMode is checked apart from any file,
// on a request with three fields filled in. The last test saves to paths where no file exists and
// expects a one-page animation even where the fields ask for replace or insert. Saves go to a
// fresh temporary directory per case, so no case sees another's file.
enum class Existing { None, Flc, Fli, Short };

struct EntryCase {
    const char* name;
    Existing existing;
    int32_t bitsPerPixel;
    int32_t format;
    int32_t prepareResult;
    bool missingDirectory;
    int32_t expected;
    int32_t prepareCalls;
    int32_t cleanupCalls;
};

// The counts show how far a save got. A request refused by its checks gives 0 and 0, a prepare
// result of 0 or less comes back unchanged with 1 and 1, and a failure after prepare also gives 1
// and 1. Success gives 1 and 0: cleanup is for failures that follow prepare.
const EntryCase kEntryCases[] = {
    {"24 bits per pixel", Existing::Flc, 24, FORMAT_FLC, 1, false, RESULT_BAD_BITS_PER_PIXEL, 0, 0},
    {"FLI format code", Existing::None, 8, FORMAT_FLI, 1, false, RESULT_BAD_FORMAT, 0, 0},
    {"existing FLI file", Existing::Fli, 8, FORMAT_FLC, 1, false, RESULT_BAD_FORMAT, 0, 0},
    {"existing file shorter than a header", Existing::Short, 8, FORMAT_FLC, 1, false,
     RESULT_READ_FAILED, 0, 0},
    {"new file, prepare gives 0", Existing::None, 8, FORMAT_FLC, 0, false, 0, 1, 1},
    {"new file, prepare gives -3", Existing::None, 8, FORMAT_FLC, -3, false, -3, 1, 1},
    {"existing file, prepare gives 0", Existing::Flc, 8, FORMAT_FLC, 0, false, 0, 1, 1},
    {"new file cannot be created", Existing::None, 8, FORMAT_FLC, 1, true, RESULT_OPEN_FAILED, 1,
     1},
    {"prepare above 1 is success", Existing::None, 8, FORMAT_FLC, 2, false, RESULT_SUCCESS, 1, 0},
    {"existing file appended", Existing::Flc, 8, FORMAT_FLC, 1, false, RESULT_SUCCESS, 1, 0},
};

// The picture is 5 by 3, hence 15 pixel bytes beside the 768-byte palette. None gives no bytes,
// and the caller then writes no file.
Bytes ExistingBytes(Existing kind) {
    HeaderFields fields;
    fields.width = 5;
    fields.height = 3;
    const Bytes frame = Frame({FullPaletteChunk(Bytes(768, 9)), CopyChunk(Bytes(15, 4))});
    switch (kind) {
        case Existing::Flc:
            return FlicFile(fields, {frame});
        case Existing::Fli:
            fields.type = FLIC_TYPE_FLI;
            return FlicFile(fields, {frame});
        case Existing::Short:
            return Bytes(10, 0x12);
        case Existing::None:
            break;
    }
    return {};
}

TEST(SaveEntry, FailureTable) {
    const KeepingOff keepingOff;
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The parent directory "missing" is not created, which is what makes creating the file
        // fail.
        const std::string path =
            c.missingDirectory ? dir.path("missing/new.flc") : dir.path("target.flc");
        const Bytes before = ExistingBytes(c.existing);
        if (c.existing != Existing::None) WriteFileBytes(path, before);
        SaveHost host(SeededPicture(5, 3, 4));
        host.prepareResult = c.prepareResult;
        SaveRequest* request = host.Request(path, 0, 0, SAVE_FLAG_APPEND);
        request->bitsPerPixel = c.bitsPerPixel;
        request->format = c.format;
        // Counted after the host and request are built, so what they hold is in the baseline and a
        // difference comes from fltSave.
        const KernelLiveCounts live = LiveCounts();
        EXPECT_EQ(fltSave(request), c.expected);
        EXPECT_TRUE(SameCounts(live, LiveCounts())) << Describe(LiveCounts());
        EXPECT_EQ(host.prepareCalls, c.prepareCalls);
        EXPECT_EQ(host.cleanupCalls, c.cleanupCalls);
        EXPECT_EQ(host.prepareMismatches, 0);
        EXPECT_EQ(host.cleanupMismatches, 0);
        // A successful save is meant to change the file, so the comparisons below are for
        // refusals.
        if (c.expected == RESULT_SUCCESS) continue;
        if (c.existing == Existing::None) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "a refused save created the file";
        } else {
            EXPECT_EQ(ReadFileBytes(path), before) << "a refused save changed the file";
        }
    }
}

TEST(SaveEntry, ModeChoiceTable) {
    struct ModeCase {
        uint32_t flags;
        uint32_t saveFlags;
        int32_t pageNumber;
        SaveMode expected;
    };
    // The append flag wins over the mode bits. Without it, replace or insert decides whatever the
    // page number is. The full mask counts as no choice, and then the page number decides: 2
    // appends, while 1, 0 and -1 give a new file.
    const ModeCase cases[] = {
        {SAVE_FLAG_APPEND, SAVE_FLAGS_REPLACE, 1, SAVE_MODE_APPEND},
        {SAVE_FLAG_APPEND, 0, -1, SAVE_MODE_APPEND},
        {0, SAVE_FLAGS_REPLACE, 2, SAVE_MODE_REPLACE},
        {0, SAVE_FLAGS_REPLACE | 0x3, 0, SAVE_MODE_REPLACE},
        {0, SAVE_FLAGS_INSERT, 1, SAVE_MODE_INSERT},
        {0, SAVE_FLAGS_INSERT, -5, SAVE_MODE_INSERT},
        {0, SAVE_FLAGS_MODE_MASK, 2, SAVE_MODE_APPEND},
        {0, SAVE_FLAGS_MODE_MASK, 1, SAVE_MODE_NEW},
        {0, 0, 2, SAVE_MODE_APPEND},
        {0, 0, 1, SAVE_MODE_NEW},
        {0, 0, 0, SAVE_MODE_NEW},
        {0, 0, -1, SAVE_MODE_NEW},
        {SAVE_FLAG_ROWS_FETCHED, 0x1000, 1, SAVE_MODE_NEW},
    };
    for (const ModeCase& c : cases) {
        SaveRequest request{};
        request.flags = c.flags;
        request.saveFlags = c.saveFlags;
        request.pageNumber = c.pageNumber;
        EXPECT_EQ(ChooseSaveMode(request), c.expected)
            << "flags " << c.flags << " saveFlags " << c.saveFlags << " page " << c.pageNumber;
    }
}

// With no file there is nothing to replace or insert into, so page numbers 3 and 7 must succeed
// too.
TEST(SaveEntry, NewFileIsAOnePageAnimationWhateverTheModeFields) {
    const struct {
        uint32_t flags;
        uint32_t saveFlags;
        int32_t pageNumber;
    } cases[] = {
        {SAVE_FLAG_APPEND, 0, 1}, {0, SAVE_FLAGS_REPLACE, 3}, {0, SAVE_FLAGS_INSERT, 1}, {0, 0, 7}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.path("new.flc");
        const Picture picture = SeededPicture(5, 3, 21);
        SaveHost host(picture);
        ASSERT_EQ(host.Save(path, c.pageNumber, c.saveFlags, c.flags), RESULT_SUCCESS);
        ExpectAnimation(path, {picture}, true);
    }
}

}  // namespace
}  // namespace flictest
