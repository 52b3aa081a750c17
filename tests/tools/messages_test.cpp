// What the tool says and where: notes on standard error and silenced by --quiet, usage on
// standard error, the system's reason for a file that cannot be opened, the check that
// refuses a file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::SamplePath;
using flictest::TempDir;

// An RGB picture, so that create prints a note about its colours.
std::string WriteRgbImage(const TempDir& dir) {
    Bytes samples;
    // Sixteen pixels, each with its own green from 0 to 15 * 9 = 135, so nothing wraps in a byte
    // and the picture has 16 colours. A 256-entry palette holds them all, which is why the note
    // can say that the colours were kept exactly.
    for (int i = 0; i < 4 * 4; ++i)
        samples.insert(samples.end(), {200, static_cast<uint8_t>(i * 9), 30});
    const std::string path = dir.path("rgb.png");
    WriteTrueColourPngFile(path, 4, 4, samples, "RGB");
    return path;
}

TEST(FlicMessages, NotesGoToStandardErrorAndQuietSilencesThem) {
    TempDir dir;
    const std::string image = WriteRgbImage(dir);
    const std::string flc = dir.path("a.flc");
    // The two streams are captured apart here, since the test is about which of them each message
    // reaches.
    const SplitRun loud = RunFlicSplit({"create", flc, image});
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_TRUE(Contains(loud.err, "note: 1 image: 1 kept its colours exactly (" + image + ")"))
        << loud.err;
    // The summary too goes to standard error: standard output is for data only.
    EXPECT_EQ(loud.out, "");
    EXPECT_TRUE(Contains(loud.err, "created with 1 page")) << loud.err;

    // The long option stands before the command and the short one after its operands, so both
    // spellings and both places are covered. Each run writes to the a.flc that the loud run left,
    // so create also has to accept an output that exists.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--quiet", "create", flc, image},
          std::vector<std::string>{"create", flc, image, "-q"}}) {
        const SplitRun quiet = RunFlicSplit(args);
        ASSERT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, "");
    }
    // Failures are never silenced.
    const SplitRun failed = RunFlicSplit({"--quiet", "info", dir.path("missing.flc")});
    // Status 1 is for a command that failed at its work; a wrong command line gives 2.
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(Contains(failed.err, "no such file")) << failed.err;
}

// However many images create reads, what it did to them is one note, which names them only
// where a few had something done.
TEST(FlicMessages, CreateSumsUpWhatItDidToTheImagesInOneNote) {
    TempDir dir;
    std::vector<std::string> args = {"create", dir.path("many.flc")};
    // Each image has 16 colours with its own red value k, 640 over the forty. One palette of 256
    // could not hold them, so all can be kept exactly only if the pages do not share a single
    // palette.
    for (int k = 0; k < 40; ++k) {
        Bytes samples;
        for (int i = 0; i < 4 * 4; ++i) {
            samples.insert(samples.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(i), 9});
            // Image 7 alone gets a fourth byte per pixel, with pixel 0 transparent and the other
            // 15 opaque. That one pixel is enough to have the image laid over the background.
            if (k == 7) samples.push_back(i == 0 ? 0 : 255);
        }
        std::string name = "im";  // in steps: GCC 12 at -O3 warns of "im" + a temporary
        name += std::to_string(k);
        name += ".png";
        const std::string path = dir.path(name);
        // The channel string must match the bytes pushed per pixel: 64 bytes as RGBA for image 7,
        // 48 as RGB for the others.
        WriteTrueColourPngFile(path, 4, 4, samples, k == 7 ? "RGBA" : "RGB");
        args.push_back(path);
    }
    // A single grey throughout, so that scaling 2 x 2 up to 4 x 4 brings in no new colour and this
    // image still counts as kept exactly.
    Bytes small(2 * 2 * 3, 50);
    WriteTrueColourPngFile(dir.path("small.png"), 2, 2, small, "RGB");
    args.push_back(dir.path("small.png"));
    const SplitRun run = RunFlicSplit(args);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t notes = 0;
    // The search resumes one character past each hit, so every note is counted and a note per
    // image would show as more than 1.
    for (size_t at = run.err.find("note:"); at != std::string::npos;
         at = run.err.find("note:", at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 1u) << run.err;
    // The counts overlap: the 41 are the forty images and the small one, and the scaled image and
    // the one laid over the background are among them too.
    EXPECT_TRUE(Contains(run.err,
                         "note: 41 images: 41 kept their colours exactly, 1 scaled to "
                         "the animation's 4 x 4 by the kernel's bitmap resize (" +
                             dir.path("small.png") +
                             " is 2 x 2), 1 laid over the "
                             "background (" +
                             dir.path("im7.png") + ")"))
        << run.err;
    // An image that only kept its colours must not be named. No other name in the run, such as
    // im13.png or im30.png, contains this text.
    EXPECT_FALSE(Contains(run.err, "im3.png")) << run.err;
}

TEST(FlicMessages, UsageGoesToStandardErrorWithStatusTwo) {
    // The test writes no a.flc: the arguments have to be judged before the file is opened, or the
    // status would be 1 instead of 2.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "usage: flic COMMAND"},
        {{"frobnicate"}, "usage: flic COMMAND"},
        {{"gif", "a.flc"}, "usage: flic gif FILE OUT.gif"},
        {{"sheet", "a.flc", "s.png", "--columns", "0"}, "--columns"},
        {{"speed", "a.flc"}, "usage: flic speed"},
    };
    for (const auto& c : cases) {
        const SplitRun run = RunFlicSplit(c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const SplitRun version = RunFlicSplit({"--version"});
    EXPECT_EQ(version.status, 0);
    // A search from the end limited to position 0 matches only at the start, so this is a prefix
    // test. Version text is what was asked for, so it goes to standard output.
    EXPECT_EQ(version.out.rfind("flic ", 0), 0u) << version.out;
}

TEST(FlicMessages, AFileThatCannotBeOpenedGetsTheSystemsReason) {
    TempDir dir;
    // A directory needs its own case because on Linux opening one for reading succeeds and only
    // the read fails.
    std::filesystem::create_directory(dir.path("folder"));
    const std::string locked = dir.path("locked.flc");
    std::filesystem::copy_file(SamplePath("pillow_2422.flc"), locked);
    // The permissions are taken from a copy, so the sample that other tests read stays as it is.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        std::string file;
        const char* reason;
    };
    std::vector<Case> cases = {{dir.path("missing.flc"), "no such file"},
                               {dir.path("folder"), "is a directory"}};
    // The superuser opens any file, so the case only shows for others.
    if (geteuid() != 0) cases.push_back({locked, "permission denied"});
    for (const auto& c : cases) {
        for (const char* command :
             {"info", "export", "gif", "sheet", "check", "append", "delete", "speed"}) {
            // The operands added below complete each command line; without them the command would
            // stop at its usage with status 2 and never try the file.
            std::vector<std::string> args = {command, c.file};
            if (std::string(command) == "export") args.push_back(dir.path("out"));
            if (std::string(command) == "gif") args.push_back(dir.path("out.gif"));
            if (std::string(command) == "sheet") args.push_back(dir.path("out.png"));
            if (std::string(command) == "speed") args.push_back("50");
            // This image is never written, so for the folder and the locked file the expected
            // reason appears only if append reports the animation itself.
            if (std::string(command) == "append") args.push_back(dir.path("x.png"));
            if (std::string(command) == "delete") args.push_back("1");
            const ToolRun run = RunFlic(args);
            EXPECT_EQ(run.status, 1) << command << ": " << run.output;
            EXPECT_TRUE(Contains(run.output, c.reason)) << command << ": " << run.output;
            // The program's name may be put before the message once, not again by an inner layer
            // that passes it on.
            EXPECT_FALSE(Contains(run.output, "flic: flic:")) << run.output;
        }
    }
}

TEST(FlicMessages, ARefusedFileNamesTheCheckThatRefusedIt) {
    TempDir dir;
    flictest::HeaderFields good;
    good.width = 4;
    good.height = 2;
    // One frame of 4 * 2 = 8 pixels, stored as they are. Each variant below starts from this
    // header and changes only what its check needs.
    const flictest::Bytes page = flictest::Frame({flictest::CopyChunk(flictest::Bytes(8, 1))});
    // The small page stays the same behind every header, so a huge size is only declared and the
    // refusal has to come from the header.
    const auto withHeader = [&](flictest::HeaderFields fields) {
        return flictest::FlicFile(fields, {page});
    };
    flictest::HeaderFields magic = good;
    magic.type = 0x1234;
    flictest::HeaderFields depth = good;
    depth.depth = 12;
    // 16384 * 8192 is 134217728 pixels, within the pixel limit, but at 3 bytes each it makes
    // 402653184 bytes. Only the limit on bytes can refuse it.
    flictest::HeaderFields deepHuge = good;
    deepHuge.depth = 24;
    deepHuge.width = 16384;
    deepHuge.height = 8192;
    flictest::HeaderFields frames = good;
    frames.frames = 4001;
    // The size is far below the pixel limit; the FLI type is what makes it too large.
    flictest::HeaderFields wide = good;
    wide.type = 0xAF11;
    wide.width = 640;
    wide.height = 480;
    flictest::HeaderFields huge = good;
    huge.width = 32768;
    huge.height = 32767;
    // The 40 zero bytes of short.flc have no valid magic either, so the expected text also fixes
    // that the length is checked first.
    const struct {
        const char* name;
        flictest::Bytes bytes;
        const char* says;
    } cases[] = {
        {"magic.flc", withHeader(magic), "wrong magic 0x1234"},
        {"depth.flc", withHeader(depth), "depth of 12 bits"},
        {"deep.flc", withHeader(deepHuge),
         "picture of 16384 x 8192 at 24 bits (more than 268435456 bytes)"},
        {"frames.flc", withHeader(frames), "4001 frames (more than 4000)"},
        {"wide.fli", withHeader(wide), "FLI picture of 640 x 480 (at most 320 x 200)"},
        {"huge.flc", withHeader(huge), "picture of 32768 x 32767 (more than 268435456 pixels)"},
        {"short.flc", flictest::Bytes(40, 0), "shorter than the 128-byte header"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.path(c.name);
        flictest::WriteFileBytes(file, c.bytes);
        for (const char* command : {"info", "export", "gif", "check"}) {
            std::vector<std::string> args = {command, file};
            if (std::string(command) == "export") args.push_back(dir.path("out"));
            if (std::string(command) == "gif") args.push_back(dir.path("out.gif"));
            const ToolRun run = RunFlic(args);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_TRUE(Contains(run.output, c.says)) << command << ": " << run.output;
        }
    }
}

TEST(FlicMessages, AMissingModuleIsSaidOnce) {
    TempDir dir;
    // The tool with its kernel but without the module beside it.
    std::filesystem::copy_file(FlicPath(), dir.path("flic"));
    std::filesystem::copy_file(std::string(FLIC_BUILD_DIR) + "/libqkernel.so",
                               dir.path("libqkernel.so"));
    std::filesystem::permissions(dir.path("flic"), std::filesystem::perms::owner_all);
    for (const char* command : {"info", "check"}) {
        // The paths are put in single quotes so that the shell takes each as one word even with
        // spaces. The copy is named by its full path, since it is the one without the module
        // beside it.
        std::string line(1, '\'');
        line += dir.path("flic");
        line += "' ";
        line += command;
        line += " '";
        line += SamplePath("pillow_2422.flc");
        line += "'";
        const ToolRun run = RunShell(line);
        EXPECT_EQ(run.status, 1) << run.output;
        // The message must open the output, so nothing may be printed ahead of it.
        EXPECT_EQ(run.output.rfind("flic: cannot load the filter module", 0), 0u) << run.output;
    }
}

}  // namespace
}  // namespace flictools
