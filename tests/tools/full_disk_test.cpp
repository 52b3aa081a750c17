// On a full file system every command that writes says so, in the system's words, and leaves
// the files it was to change as they were. The full file system is a small tmpfs mounted in a
// private mount namespace (unshare), so the test needs no privileges; it is skipped where the
// system does not allow that.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::TempDir;

TEST(FlicFullDisk, EveryWriteSaysThereIsNoSpaceLeft) {
    TempDir dir;
    const std::string full = dir.path("full");
    std::filesystem::create_directory(full);
    if (RunShell("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + full + "'").status != 0) {
        GTEST_SKIP() << "no private tmpfs here";
    }
    const std::string source = flictest::SamplePath("maxr_saveload.flc");
    const std::string image = dir.path("x.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes(768, 9), 2);
    const std::string file = full + "/anim.flc";
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"create", full + "/new.flc", image}},
        {{"convert", source, full + "/new.flc"}},
        {{"append", file, image}},
        {{"append", file, image, "--in-place"}},
        {{"insert", file, "2", image}},
        {{"delete", file, "3"}},
        {{"speed", file, "30"}},
        {{"export", file, full + "/pages"}},
        {{"sheet", file, full + "/sheet.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // The animation fits; then a filler takes the rest of the room.
        const std::string script = "mount -t tmpfs -o size=256k tmpfs " + full + " && cp " +
                                   source + " " + file + " && (cat /dev/zero > " + full +
                                   "/filler 2>/dev/null; true) && " + FlicCommandLine(c.args) +
                                   "; echo status $?; cmp " + source + " " + file +
                                   " && echo same; ls -A " + full;
        const std::string scriptPath = dir.path("run.sh");
        const std::string text = script + "\n";
        flictest::WriteFileBytes(scriptPath, flictest::Bytes(text.begin(), text.end()));
        const ToolRun run = RunShell("unshare -rm sh " + scriptPath);
        EXPECT_TRUE(Contains(run.output, "no space left on the device")) << run.output;
        EXPECT_TRUE(Contains(run.output, "status 1")) << run.output;
        EXPECT_TRUE(Contains(run.output, "same")) << run.output;
        EXPECT_FALSE(Contains(run.output, ".flic-")) << run.output;
    }
}

// A writer that spools (it needs a file to seek in) copies the finished file to a device or to
// standard output; a copy that fails there says which output and why, in the call's own words.
TEST(FlicFullDisk, ASpooledOutputOnAFullDeviceSaysWhichAndWhy) {
    const std::string source = flictest::SamplePath("pillow_2422.flc");
    const struct {
        std::string command;
        const char* says;
    } cases[] = {
        {FlicCommandLine({"convert", source, "/dev/full"}),
         "cannot write /dev/full: no space left on the device"},
        {FlicCommandLine({"convert", source, "-"}) + " > /dev/full",
         "cannot write standard output: no space left on the device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun run = RunShell("(" + c.command + "; echo status $?)");
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        EXPECT_TRUE(Contains(run.output, "status 1")) << run.output;
    }
}

}  // namespace
}  // namespace flictools
