// Edits through the tool are made on a copy renamed over the file when complete: a killed or
// failing edit leaves the old file, a finished one the new file, never a mix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

// Runs the flic tool as a separate process on noise animations in a temporary folder and compares
// whole files byte for byte with what they held before. The tests kill inserts part way, make
// edits fail under a shell size limit, compare copied edits with in-place ones, and edit through a
// symbolic link. Each run starts from freshly written bytes, so one edit's result does not feed
// the next. Spawn starts the tool without waiting, for the test that kills it; RunFlic and
// RunShell return once there is a status to check.
extern char** environ;

namespace flictools {
namespace {

using flictest::TempDir;

constexpr uint16_t kWidth = 320;
constexpr uint16_t kHeight = 200;

// `pages` full pages of noise, each with its own palette: every byte of the file is a page's.
flictest::Bytes NoiseAnimation(int pages) {
    return NoiseFlic(kWidth, kHeight, pages, 7);
}

std::string WriteImage(const TempDir& dir) {
    Bytes pixels(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 7);
    Bytes palette(768, 0);
    // Seven entries of three bytes, one for each index used above. The cast wraps past 255: byte 6
    // is 240, byte 7 is 280 - 256 = 24.
    for (int i = 0; i < 21; ++i) palette[i] = static_cast<uint8_t>(40 * i);
    const std::string path = dir.path("insert.png");
    WritePalettisedPngFile(path, kWidth, kHeight, pixels, palette, 7);
    return path;
}

// Names in the folder other than those expected: leftovers of an edit.
std::vector<std::string> Leftovers(const TempDir& dir, const std::vector<std::string>& known) {
    std::vector<std::string> extra;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) extra.push_back(name);
    }
    return extra;
}

// Returns at once with the child's id, or -1 when it could not start. The caller has to waitpid
// for it, or it stays a zombie.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<std::string> all = {FlicPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before this loop and outlive
    // the posix_spawn call; growing it later could move them.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(FlicAtomicEdits, AKilledInsertLeavesTheOldFileOrTheNewOne) {
    TempDir dir;
    const flictest::Bytes before = NoiseAnimation(150);
    const std::string image = WriteImage(dir);
    const std::string file = dir.path("big.flc");

    // The finished edit, and how long it takes here, so that kills land all through it.
    flictest::WriteFileBytes(file, before);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun done = RunFlic({"insert", file, "2", image});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(done.status, 0) << done.output;
    const flictest::Bytes after = flictest::ReadFileBytes(file);
    // If the insert changed nothing, every run below would count as both old and new and prove
    // nothing.
    ASSERT_NE(after, before);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();

    std::mt19937 random(12345);
    // The range runs a fifth past the measured time: 50000 microseconds give delays of 0 to 60000,
    // so some kills may come after the edit has finished.
    std::uniform_int_distribution<long> moment(0, span + span / 5);
    int sawOld = 0;
    int sawNew = 0;
    for (int run = 0; run < 20; ++run) {
        flictest::WriteFileBytes(file, before);
        const pid_t pid = Spawn({"insert", file, "2", image});
        // Also guards the kill below: kill with -1 would signal every process this user may
        // signal.
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        int status = 0;
        // Until this wait the child's id stays reserved even if it has finished, so the kill
        // cannot hit another process. The wait also ensures that the tool is no longer writing
        // when the file is read.
        waitpid(pid, &status, 0);
        const flictest::Bytes now = flictest::ReadFileBytes(file);
        const bool isOld = now == before;
        const bool isNew = now == after;
        ASSERT_TRUE(isOld || isNew)
            << "run " << run << ": the file is neither (" << now.size() << " bytes)";
        sawOld += isOld ? 1 : 0;
        sawNew += isNew ? 1 : 0;
        // A killed tool may leave its temporary copy; it is never the file itself.
        for (const std::string& name : Leftovers(dir, {"big.flc", "insert.png"})) {
            EXPECT_EQ(name.rfind(".big.flc.flic-", 0), 0u) << name;
            std::filesystem::remove(dir.path(name));
        }
    }
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);
}

TEST(FlicAtomicEdits, AnEditThatFailsLeavesTheFileAndNoCopyBehind) {
    // A size limit just above the file: the copy fits, the edited copy cannot grow.
    TempDir dir;
    const flictest::Bytes before = NoiseAnimation(20);
    const std::string image = WriteImage(dir);
    const std::string file = dir.path("small.flc");
    // Counted in units of 1024 bytes, the limit lies more than one and at most two units above the
    // file: 1280500 bytes give 1250 + 2 = 1252, which leaves 1548 bytes of room.
    const long limitBlocks = static_cast<long>(before.size() / 1024 + 2);
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"insert", file, "2", image}},
        {{"append", file, image}},
        {{"replace", file, "20", image}},
    };
    for (const auto& c : cases) {
        flictest::WriteFileBytes(file, before);
        const ToolRun run =
            RunShell("ulimit -f " + std::to_string(limitBlocks) + "; " + FlicCommandLine(c.args));
        // Writing past the limit raises SIGXFSZ, which by default kills a process; status 1 with a
        // message means the tool ended by itself and could clean up.
        EXPECT_EQ(run.status, 1) << c.args[0] << ": " << run.output;
        EXPECT_TRUE(Contains(run.output, "flic: " + file + ": ")) << run.output;
        EXPECT_EQ(flictest::ReadFileBytes(file), before) << c.args[0];
        EXPECT_TRUE(Leftovers(dir, {"small.flc", "insert.png"}).empty()) << c.args[0];
    }
}

TEST(FlicAtomicEdits, InPlaceAndCopiedEditsGiveTheSameBytesAndKeepThePermissions) {
    TempDir dir;
    const flictest::Bytes before = NoiseAnimation(6);
    const std::string image = WriteImage(dir);
    const std::string copied = dir.path("copied.flc");
    const std::string inPlace = dir.path("in-place.flc");
    const std::vector<std::vector<std::string>> edits = {
        {"insert", "2", image}, {"append", image}, {"replace", "1", image},
        {"delete", "3"},        {"speed", "40"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit[0]);
        flictest::WriteFileBytes(copied, before);
        flictest::WriteFileBytes(inPlace, before);
        // 0640 differs from the 0644 that a new file commonly gets, so a renamed copy that did not
        // take over the old file's mode would show.
        chmod(copied.c_str(), 0640);
        std::vector<std::string> a = {edit[0], copied};
        std::vector<std::string> b = {edit[0], inPlace};
        a.insert(a.end(), edit.begin() + 1, edit.end());
        b.insert(b.end(), edit.begin() + 1, edit.end());
        b.push_back("--in-place");
        const ToolRun ra = RunFlic(a);
        const ToolRun rb = RunFlic(b);
        ASSERT_EQ(ra.status, 0) << ra.output;
        ASSERT_EQ(rb.status, 0) << rb.output;
        EXPECT_EQ(flictest::ReadFileBytes(copied), flictest::ReadFileBytes(inPlace));
        // Two edits that both did nothing would also agree with each other.
        EXPECT_NE(flictest::ReadFileBytes(copied), before);
        struct stat info {};
        ASSERT_EQ(stat(copied.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    EXPECT_TRUE(Leftovers(dir, {"copied.flc", "in-place.flc", "insert.png"}).empty());
}

TEST(FlicAtomicEdits, AnEditThroughALinkChangesTheFileItNames) {
    TempDir dir;
    const flictest::Bytes before = NoiseAnimation(3);
    const std::string image = WriteImage(dir);
    std::filesystem::create_directory(dir.path("real"));
    const std::string file = dir.path("real/anim.flc");
    flictest::WriteFileBytes(file, before);
    const std::string link = dir.path("link.flc");
    std::filesystem::create_symlink(file, link);
    const ToolRun run = RunFlic({"append", link, image});
    ASSERT_EQ(run.status, 0) << run.output;
    // Renaming the copy over the link's own path would turn the link into a plain file and leave
    // the real one as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(flictest::ReadFileBytes(file), before);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path("real"))->path().filename(), "anim.flc");
}

}  // namespace
}  // namespace flictools
