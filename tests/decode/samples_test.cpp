// Real files written by other programs: every page of every valid sample decodes to the
// expected picture and palette when a host steps forward through it with one holder, and every
// malformed sample ends in an error code or a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "container/owners.h"
#include "decode/frames.h"
#include "host/exports.h"
#include "host/result.h"
#include "tests/support/test_support.h"

namespace flictest {
namespace {

// One holder through fltInfo, then fltLoad for each page asked in turn.
class SampleReader {
  public:
    explicit SampleReader(const std::string& path) : path_(path) {
        info_ = InfoOnFile(path_, &record_, &box_.holder);
        sink_.width = static_cast<uint32_t>(record_.width);
    }
    ~SampleReader() {
        if (box_.state() != nullptr) fltFreeData(box_.state(), 0);
    }
    Result info() const { return info_; }
    int32_t pages() const { return record_.totalPages; }
    Result Load(int32_t page) {
        sink_.rows.clear();
        sink_.flags.clear();
        sink_.rowNumbers.clear();
        LoadRequest request = MakeLoadRequest(path_.c_str(), &bitmap_, &sink_, &box_.holder, page);
        return fltLoad(&request);
    }
    Bytes Picture() const { return sink_.Picture(); }
    Bytes Palette() const { return PaletteRgb(bitmap_.palette); }

  private:
    std::string path_;
    HolderBox box_;
    FileInfoRecord record_{};
    BitmapRecord bitmap_{};
    RowSink sink_;
    Result info_ = 0;
};

TEST(Samples, EveryPageOfEveryValidFileMatches) {
    const auto& expected = ExpectedSamplePages();
    ASSERT_FALSE(expected.empty());
    for (const auto& [file, pages] : expected) {
        SCOPED_TRACE(file);
        SampleReader reader(SamplePath(file));
        ASSERT_EQ(reader.info(), RESULT_SUCCESS);
        EXPECT_EQ(reader.pages(), static_cast<int32_t>(pages.size()));
        for (const ExpectedSamplePage& p : pages) {
            SCOPED_TRACE(p.page);
            ASSERT_EQ(reader.Load(p.page), RESULT_SUCCESS);
            EXPECT_EQ(MD5Hex(reader.Picture()), p.pictureMd5);
            EXPECT_EQ(MD5Hex(reader.Palette()), p.paletteMd5);
        }
    }
}

// Going back restarts at frame 0 and gives the same pages as stepping forward.
TEST(Samples, PagesLoadedOutOfOrderMatch) {
    const auto& expected = ExpectedSamplePages();
    for (const auto& [file, pages] : expected) {
        SCOPED_TRACE(file);
        SampleReader reader(SamplePath(file));
        ASSERT_EQ(reader.info(), RESULT_SUCCESS);
        const size_t n = pages.size();
        for (size_t index : {n - 1, n / 2, size_t{0}, n / 2, n - 1}) {
            const ExpectedSamplePage& p = pages[index];
            SCOPED_TRACE(p.page);
            ASSERT_EQ(reader.Load(p.page), RESULT_SUCCESS);
            EXPECT_EQ(MD5Hex(reader.Picture()), p.pictureMd5);
            EXPECT_EQ(MD5Hex(reader.Palette()), p.paletteMd5);
        }
    }
}

const char* const kMalformedFiles[] = {
    "maxr_tank_2008.flc",        "pillow_crash-5762152299364352.fli", "pillow_oob_02r00_copy.fli",
    "pillow_oob_04r00_brun.fli", "pillow_oob_06r00_deltaflc.fli",     "pillow_timeout-9139147c.fli",
};

// What each malformed file gives: the fltInfo result, then the result of every page.
TEST(Samples, MalformedFilesEndInACodeOrAPicture) {
    for (const char* name : kMalformedFiles) {
        SCOPED_TRACE(name);
        const KernelLiveCounts before = LiveCounts();
        {
            SampleReader reader(SamplePath(std::string("bad/") + name));
            std::ostringstream outcome;
            outcome << "info " << reader.info();
            if (reader.info() == RESULT_SUCCESS) {
                std::map<Result, int32_t> results;
                for (int32_t page = 1; page <= reader.pages(); ++page) {
                    const Result r = reader.Load(page);
                    EXPECT_TRUE(r == RESULT_SUCCESS || r < 0) << "page " << page << ": " << r;
                    ++results[r];
                }
                outcome << ", " << reader.pages() << " pages:";
                for (const auto& [r, count] : results) outcome << " " << count << " x " << r;
                // The last page loaded cold decodes every frame in one go and must meet the
                // same records as the steps did.
                if (results.size() == 1 && results.begin()->first == RESULT_SUCCESS) {
                    SampleReader cold(SamplePath(std::string("bad/") + name));
                    ASSERT_EQ(cold.info(), RESULT_SUCCESS);
                    EXPECT_EQ(cold.Load(reader.pages()), RESULT_SUCCESS);
                    EXPECT_EQ(cold.Picture(), reader.Picture());
                }
            }
            RecordProperty(name, outcome.str());
            std::cout << "[ outcome  ] " << name << ": " << outcome.str() << "\n";
        }
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
    }
}

// Most malformed files are refused by their header before any frame is read; their payloads
// are replayed here onto a canvas of the size the header claims, header checks aside.
TEST(Samples, MalformedPayloadsStayInsideTheCanvas) {
    for (const char* name : kMalformedFiles) {
        SCOPED_TRACE(name);
        const KernelLiveCounts before = LiveCounts();
        {
            OpenFile file(KernelOpen(SamplePath(std::string("bad/") + name).c_str(),
                                     KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
            ASSERT_TRUE(file.ok());
            FlicHeader header{};
            ASSERT_EQ(KernelRead(file.get(), &header, sizeof(header)),
                      static_cast<int32_t>(sizeof(header)));
            ScratchState state;
            ASSERT_EQ(state.get()->canvas.width, 0);
            ASSERT_EQ(state.SetUpCanvas(header.width, header.height), RESULT_SUCCESS);
            const Result r = DecodeFrames(header, file.get(), state.get(), header.frames, 0);
            EXPECT_TRUE(r == RESULT_SUCCESS || r < 0) << r;
            std::cout << "[ payload  ] " << name << ": " << r << "\n";
        }
        EXPECT_TRUE(SameCounts(before, LiveCounts())) << Describe(LiveCounts());
    }
}

}  // namespace
}  // namespace flictest
