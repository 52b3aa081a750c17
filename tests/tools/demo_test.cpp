// make demo's script: with nothing from outside the build it leaves a GIF and a contact sheet
// that show the edited animation, its pages and its stamp, and says where they are.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/gif_fixtures.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

std::string RepositoryRoot() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

TEST(FlicDemo, LeavesAGifASheetPagesAndTheStampWithoutOutsideFiles) {
    flictest::TempDir dir;
    const std::string demo = dir.path("demo");
    const ToolRun run = RunShell("BUILD_DIR='" + std::string(FLIC_BUILD_DIR) + "' DEMO_DIR='" +
                                 demo + "' FLIC_SAMPLES_DIR='" + dir.path("no-samples") + "' '" +
                                 RepositoryRoot() + "/scripts/demo.sh'");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* result : {"demo.gif", "demo-sheet.png", "pages/", "demo-stamp.png"}) {
        EXPECT_TRUE(Contains(run.output, demo + "/" + result)) << result;
    }
    // 48 frames, one appended, one inserted, one deleted.
    const GifContents gif = ReadGifFile(demo + "/demo.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 49u);
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_TRUE(gif.hasLoop);
    EXPECT_TRUE(std::filesystem::exists(demo + "/pages/page-0049.png"));
    EXPECT_FALSE(std::filesystem::exists(demo + "/pages/page-0050.png"));
    const RgbPng sheet = ReadRgbPng(demo + "/demo-sheet.png");
    EXPECT_TRUE(sheet.ok);
    const PalettisedPng stamp = ReadPalettisedPng(demo + "/demo-stamp.png");
    ASSERT_TRUE(stamp.ok);
    EXPECT_LE(stamp.width, 100u);
    EXPECT_LE(stamp.height, 63u);
}

}  // namespace
}  // namespace flictools
