// What the module keeps of the file it wrote last: appends to that file start from the kept
// pictures while the file is provably the one left, and always write the bytes a replay of the
// whole file writes, also when the file was changed in between by other means.
#include <gtest/gtest.h>

#include <functional>

#include "host/exports.h"
#include "tests/edit/keeping.h"
#include "tests/support/edit_host.h"
#include "tests/support/edit_layout.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// A page whose pixels copy `base` with a few changed, in the colours of `base`.
Picture Edited(const Picture& base, uint32_t seed, uint32_t changes) {
    Picture p = base;
    for (uint32_t i = 0; i < changes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p.pixels[(seed >> 8) % p.pixels.size()] = static_cast<uint8_t>(seed >> 24);
    }
    return p;
}

struct Steps {
    std::vector<Picture> pages;  // page 1 saved as a new file, the others appended
    bool bottomUp = false;
    bool stamp = false;
};

// The file's bytes after each save, with keeping on or off. `between(k, path)` runs after
// save k, before the next.
using Between = std::function<void(size_t, const std::string&)>;
std::vector<Bytes> Build(const Steps& steps, bool keep, const Between& between = nullptr) {
    const KeepingAs keeping(keep);
    TempDir dir;
    const std::string path = dir.path("kept.flc");
    std::vector<Bytes> after;
    for (size_t k = 0; k < steps.pages.size(); ++k) {
        SaveHost host(steps.pages[k], steps.bottomUp, steps.stamp && k == 0);
        EXPECT_EQ(host.Save(path, 1, 0, k == 0 ? 0 : SAVE_FLAG_APPEND), RESULT_SUCCESS)
            << "save " << k;
        if (between) between(k, path);
        after.push_back(ReadFileBytes(path));
    }
    return after;
}

void ExpectSameBytesKeptOrNot(const Steps& steps, const Between& between = nullptr) {
    const std::vector<Bytes> replayed = Build(steps, false, between);
    const std::vector<Bytes> kept = Build(steps, true, between);
    ASSERT_EQ(kept.size(), replayed.size());
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], replayed[k]) << "after save " << k;
}

TEST(LastWritten, AppendsWriteTheBytesOfAReplay) {
    const Picture base = SeededPicture(33, 7, 1);
    // Every pixel changed: a delta would outgrow the picture.
    Picture noise = base;
    for (uint8_t& v : noise.pixels) v ^= 0x55;
    const struct {
        const char* name;
        Steps steps;
    } cases[] = {
        {"pages of their own palettes", {SeededPictures(8, 4, 6, 10)}},
        {"small changes in one palette",
         {{base, Edited(base, 1, 3), Edited(base, 2, 1), Edited(base, 2, 1), Edited(base, 3, 9)}}},
        // The same page again (an empty delta), a page too different for a delta, and a small
        // change of that page.
        {"empty delta and a plain copy", {{base, base, noise, Edited(noise, 5, 2), base}}},
        {"bottom up with a stamp", {SeededPictures(33, 7, 5, 20), true, true}},
        {"one pixel", {SeededPictures(1, 1, 4, 30)}},
        {"odd width",
         {{SeededPicture(5, 3, 40), SeededPicture(5, 3, 41, 3), SeededPicture(5, 3, 42)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameBytesKeptOrNot(c.steps);
    }
}

TEST(LastWritten, AnAppendToTheFileJustWrittenDecodesNothingOfIt) {
    // Decoding a palette chunk makes a palette handle; starting from kept pictures makes none.
    TempDir dir;
    const std::string path = dir.path("fast.flc");
    SaveAnimation(path, SeededPictures(8, 4, 3, 50));
    SaveHost next(SeededPicture(8, 4, 60));
    KernelTestResetFailures();
    ASSERT_EQ(next.Save(path, 1, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
    EXPECT_EQ(KernelTestCallCount(KERNEL_SERVICE_CREATE_PALETTE), 0);

    // Once another writer has changed a byte, the file is decoded again.
    Bytes bytes = ReadFileBytes(path);
    bytes[bytes.size() / 2] ^= 1;
    WriteFileBytes(path, bytes);
    SaveHost after(SeededPicture(8, 4, 61));
    KernelTestResetFailures();
    ASSERT_EQ(after.Save(path, 1, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
    EXPECT_GT(KernelTestCallCount(KERNEL_SERVICE_CREATE_PALETTE), 0);
}

// The last byte of page 1's BYTE_RUN chunk is always a pixel value.
void FlipAPixelOfPageOne(const std::string& path) {
    Bytes bytes = ReadFileBytes(path);
    const FileLayout layout = ReadLayout(bytes);
    const ChunkInfo& picture = layout.records[0].chunks.back();
    bytes[picture.offset + picture.size - 1] ^= 1;
    WriteFileBytes(path, bytes);
}

TEST(LastWritten, ChangesMadeByOtherMeansBetweenAppendsAreNoticed) {
    const Steps steps{SeededPictures(8, 4, 5, 70)};
    // A file of the same size and header but other pictures: solid pages in other colours.
    Steps solid{{SeededPicture(8, 4, 80, 1), SeededPicture(8, 4, 81, 1)}};
    std::vector<Picture> otherColours = solid.pages;
    for (Picture& p : otherColours) {
        for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(v + 1);
    }
    const Bytes lookAlike = Build(Steps{otherColours}, false).back();
    const struct {
        const char* name;
        Steps steps;
        Between between;
    } cases[] = {
        {"a pixel byte flipped", steps,
         [](size_t k, const std::string& path) {
             if (k == 2) FlipAPixelOfPageOne(path);
         }},
        {"a header field changed", steps,
         [](size_t k, const std::string& path) {
             if (k != 1) return;
             Bytes bytes = ReadFileBytes(path);
             bytes[16] ^= 0x40;  // the delay between frames
             WriteFileBytes(path, bytes);
         }},
        {"a different file of the same name, size and header", solid,
         [&](size_t k, const std::string& path) {
             if (k == 1) WriteFileBytes(path, lookAlike);
         }},
        {"bytes past the closing frame", steps,
         [](size_t k, const std::string& path) {
             if (k != 2) return;
             Bytes bytes = ReadFileBytes(path);
             bytes.push_back(7);
             WriteFileBytes(path, bytes);
         }},
        {"changed and put back as it was", steps,
         [](size_t k, const std::string& path) {
             if (k != 1) return;
             const Bytes bytes = ReadFileBytes(path);
             FlipAPixelOfPageOne(path);
             WriteFileBytes(path, bytes);
         }},
        {"another writer appended under another name", steps,
         [](size_t k, const std::string& path) {
             if (k != 2) return;
             const std::string alias = path.substr(0, path.rfind('/')) + "/./kept.flc";
             SaveHost other(SeededPicture(8, 4, 90));
             EXPECT_EQ(other.Save(alias, 1, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
         }},
        {"another file written in between", steps,
         [](size_t k, const std::string& path) {
             if (k != 1) return;
             SaveHost other(SeededPicture(8, 4, 91));
             EXPECT_EQ(other.Save(path + ".other"), RESULT_SUCCESS);
         }},
        {"a page replaced, inserted and deleted", steps,
         [](size_t k, const std::string& path) {
             SaveHost other(SeededPicture(8, 4, 92 + static_cast<uint32_t>(k)));
             DeletePageRequest request{};
             request.fileName = path.c_str();
             request.pageNumber = 2;
             int32_t r = RESULT_SUCCESS;
             if (k == 1) r = other.Save(path, 2, SAVE_FLAGS_REPLACE);
             if (k == 2) r = other.Save(path, 1, SAVE_FLAGS_INSERT);
             if (k == 3) r = fltDeletePage(&request);
             EXPECT_EQ(r, RESULT_SUCCESS);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameBytesKeptOrNot(c.steps, c.between);
    }
}

TEST(LastWritten, EveryFailingServiceLeavesEitherAFailureOrTheBytesOfAReplay) {
    const Steps steps{{SeededPicture(6, 3, 100), SeededPicture(6, 3, 101), SeededPicture(6, 3, 101),
                       SeededPicture(6, 3, 102)}};
    const Bytes reference = Build(steps, false).back();
    TempDir dir;
    const std::string path = dir.path("sweep.flc");
    ForgetLastWritten();
    // A new file and three appends, each append starting from what the one before kept; what
    // is kept goes at the end, so that the sweep's count of live blocks comes back level.
    const auto op = [&] {
        std::remove(path.c_str());
        int32_t first = RESULT_SUCCESS;
        for (size_t k = 0; k < steps.pages.size(); ++k) {
            SaveHost host(steps.pages[k]);
            const int32_t r = host.Save(path, 1, 0, k == 0 ? 0 : SAVE_FLAG_APPEND);
            if (first == RESULT_SUCCESS) first = r;
        }
        ForgetLastWritten();
        return first;
    };
    ASSERT_EQ(op(), RESULT_SUCCESS);
    ASSERT_EQ(ReadFileBytes(path), reference);
    FailureSweep(op, [&](KernelService service, int32_t n, int32_t result) {
        // What is kept only saves work: when keeping fails, the saves still succeed, and their
        // bytes are those of a replay.
        // A failed open makes a save take the file for a new one, by design.
        if (result == RESULT_SUCCESS && service != KERNEL_SERVICE_OPEN) {
            EXPECT_EQ(ReadFileBytes(path), reference) << "service " << service << " call " << n;
        }
    });
}

TEST(LastWritten, KeepsOneFileAtATimeAndLetsGoWhenSwitchedOff) {
    TempDir dir;
    SaveAnimation(dir.path("a.flc"), SeededPictures(8, 4, 2, 110));
    const int32_t withOneFile = LiveCounts().blocks;
    SaveAnimation(dir.path("b.flc"), SeededPictures(8, 4, 3, 120));
    SaveAnimation(dir.path("c.flc"), SeededPictures(16, 8, 2, 130));
    SaveAnimation(dir.path("e.flc"), SeededPictures(8, 4, 2, 140));
    EXPECT_EQ(LiveCounts().blocks, withOneFile) << "what another file's save replaced stays held";
    {
        const KeepingOff off;
        EXPECT_LT(LiveCounts().blocks, withOneFile);
        const int32_t none = LiveCounts().blocks;
        SaveAnimation(dir.path("d.flc"), SeededPictures(8, 4, 2, 150));
        EXPECT_EQ(LiveCounts().blocks, none) << "kept while switched off";
    }
}

TEST(LastWritten, AFileWhoseFirstFrameDrawsOnlyPartOfThePicture) {
    // Page 1 is one changed line over black; later appends close on it either way.
    const Picture page = SeededPicture(6, 4, 200);
    ByteBuilder delta;
    delta.u16(1).u16(0xFFFE).u16(1).u8(0).u8(0xFD).u16(0x0909);  // skip 2 lines; 3 words of 9
    HeaderFields fields;
    fields.frames = 1;
    fields.width = 6;
    fields.height = 4;
    const Bytes file = FlicFile(
        fields, {Frame({FullPaletteChunk(page.palette), Chunk(CHUNK_DELTA_FLC, delta.data())})});
    std::vector<Bytes> results[2];
    for (const bool keep : {false, true}) {
        const KeepingAs keeping(keep);
        TempDir dir;
        const std::string path = dir.path("partial.flc");
        WriteFileBytes(path, file);
        for (uint32_t k = 0; k < 3; ++k) {
            SaveHost host(SeededPicture(6, 4, 210 + k));
            EXPECT_EQ(host.Save(path, 1, 0, SAVE_FLAG_APPEND), RESULT_SUCCESS);
            results[keep].push_back(ReadFileBytes(path));
        }
    }
    EXPECT_EQ(results[1], results[0]);
}

}  // namespace
}  // namespace flictest
