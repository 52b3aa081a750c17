// One FLIC file used by several flic processes at once: edits take turns and both land,
// readers see one version of the file, damaged files are not edited, and copies left by killed
// edits are cleaned up by the next edit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

extern char** environ;

namespace flictools {
namespace {

using flictest::TempDir;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 40;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

// `pages` pages of noise from `seed`, each a full picture with its own palette; the pictures
// are returned so that exported pages can be told apart.
flictest::Bytes NoiseAnimation(int pages, uint32_t seed, std::vector<Bytes>* pictures) {
    return NoiseFlic(kWidth, kHeight, pages, seed, pictures);
}

// A palettised image of the animation's size whose every pixel is `index`.
Bytes WriteFlatImage(const std::string& path, uint8_t index) {
    const Bytes pixels(kPixels, index);
    Bytes palette(768, 0);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
    WritePalettisedPngFile(path, kWidth, kHeight, pixels, palette, 256);
    return pixels;
}

// The pages of `file` as index pictures, exported into `folder`; empty when export fails.
std::vector<Bytes> ExportedPages(const std::string& file, const std::string& folder,
                                 ToolRun* run = nullptr) {
    std::filesystem::remove_all(folder);
    const ToolRun exported = RunFlic({"export", file, folder});
    if (run != nullptr) *run = exported;
    std::vector<Bytes> pages;
    if (exported.status != 0) return pages;
    for (int p = 1;; ++p) {
        char name[32];
        std::snprintf(name, sizeof(name), "/page-%04d.png", p);
        if (!std::filesystem::exists(folder + name)) break;
        pages.push_back(ReadPalettisedPng(folder + name).pixels);
    }
    return pages;
}

// A flic command run as a child process, its output kept in a file.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::string& outputPath)
        : outputPath_(outputPath) {
        std::string command = FlicCommandLine(args) + " >'" + outputPath + "' 2>&1";
        std::vector<std::string> all = {"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    // The exit status and the output.
    ToolRun Wait() {
        ToolRun run;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        pid_ = -1;
        std::ifstream in(outputPath_);
        std::stringstream text;
        text << in.rdbuf();
        run.output = text.str();
        return run;
    }
    ~Child() {
        if (pid_ > 0) Wait();
    }

  private:
    std::string outputPath_;
    pid_t pid_ = -1;
};

// A lock on a file held by the test, as another flic process would hold it.
class HeldLock {
  public:
    HeldLock(const std::string& path, int operation)
        : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && flock(fd_, operation) == 0;
    }
    ~HeldLock() { Release(); }
    bool locked() const { return locked_; }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool locked_ = false;
};

// How many processes wait in flock for the file `path` names, as /proc/locks lists them.
int WaitersOn(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // In steps: GCC 12 at -O3 warns falsely about ":" + std::string (-Wrestrict).
    std::string inode = ":";
    inode += std::to_string(info.st_ino);
    inode += " ";
    std::ifstream locks("/proc/locks");
    int waiting = 0;
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            line.find(inode) != std::string::npos) {
            ++waiting;
        }
    }
    return waiting;
}

// The barrier: true once `count` processes wait for the test's lock on `path` (at most 20 s).
bool AwaitWaiters(const std::string& path, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (WaitersOn(path) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> DotFiles(const TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') found.push_back(name);
    }
    return found;
}

TEST(FlicSharedFiles, TwoEditsStartedTogetherBothLand) {
    if (!std::filesystem::exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks to wait on";
    TempDir dir;
    std::vector<Bytes> old;
    const flictest::Bytes before = NoiseAnimation(6, 3, &old);
    const std::string file = dir.path("anim.flc");
    const std::string x = dir.path("x.png");
    const std::string y = dir.path("y.png");
    const Bytes X = WriteFlatImage(x, 1);
    const Bytes Y = WriteFlatImage(y, 2);

    // Each pair and the pages both edits give, in whichever order they run.
    struct Pair {
        std::vector<std::string> a, b;
        std::vector<std::vector<Bytes>> outcomes;
    };
    const Pair pairs[] = {
        {{"append", file, x},
         {"append", file, y},
         {{old[0], old[1], old[2], old[3], old[4], old[5], X, Y},
          {old[0], old[1], old[2], old[3], old[4], old[5], Y, X}}},
        {{"append", file, x}, {"delete", file, "1"}, {{old[1], old[2], old[3], old[4], old[5], X}}},
        {{"insert", file, "2", x},
         {"replace", file, "1", y},
         {{Y, X, old[1], old[2], old[3], old[4], old[5]}}},
        {{"append", file, x, "--in-place"},
         {"speed", file, "40"},
         {{old[0], old[1], old[2], old[3], old[4], old[5], X}}},
        {{"delete", file, "6", "--in-place"},
         {"append", file, y},
         {{old[0], old[1], old[2], old[3], old[4], Y}}},
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t p = 0; p < std::size(pairs); ++p) {
            const Pair& pair = pairs[p];
            SCOPED_TRACE(pair.a[0] + " and " + pair.b[0] + ", round " + std::to_string(round));
            flictest::WriteFileBytes(file, before);
            // Both edits wait on the test's lock, and start at the moment it is let go.
            HeldLock lock(file, LOCK_EX);
            ASSERT_TRUE(lock.locked());
            Child a(pair.a, dir.path("a.txt"));
            Child b(pair.b, dir.path("b.txt"));
            ASSERT_TRUE(AwaitWaiters(file, 2));
            lock.Release();
            const ToolRun ra = a.Wait();
            const ToolRun rb = b.Wait();
            ASSERT_EQ(ra.status, 0) << ra.output;
            ASSERT_EQ(rb.status, 0) << rb.output;
            const std::vector<Bytes> pages = ExportedPages(file, dir.path("pages"));
            bool known = false;
            for (const auto& outcome : pair.outcomes) known = known || pages == outcome;
            EXPECT_TRUE(known) << pages.size() << " pages";
            if (pair.b[0] == "speed") {
                EXPECT_TRUE(Contains(RunFlic({"info", file, "--json"}).output, "\"delay_ms\": 40"));
            }
            EXPECT_TRUE(DotFiles(dir).empty());
        }
    }
}

TEST(FlicSharedFiles, AnEditWaitsForTheLockThenGivesUp) {
    TempDir dir;
    const flictest::Bytes before = NoiseAnimation(3, 4, nullptr);
    const std::string file = dir.path("anim.flc");
    const std::string image = dir.path("x.png");
    WriteFlatImage(image, 1);
    flictest::WriteFileBytes(file, before);
    const std::string other = dir.path("other.flc");
    flictest::WriteFileBytes(other, NoiseAnimation(2, 5, nullptr));
    const struct {
        int held;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {LOCK_EX,
         {"append", file, image, "--wait", "0.2"},
         1,
         "is being edited by another process"},
        {LOCK_EX, {"--wait=0", "delete", file, "1"}, 1, "is being edited by another process"},
        {LOCK_EX, {"export", file, dir.path("out"), "--wait", "0.1"}, 1, "is being edited"},
        {LOCK_EX, {"check", file, "--wait", "0"}, 1, "is being edited by another process"},
        {LOCK_SH, {"speed", file, "40", "--wait", "0.1"}, 1, "is being read by another process"},
        {LOCK_SH, {"check", file, "--wait", "0"}, 0, ": ok, 3 pages"},
        {LOCK_SH, {"append", file, image, "--wait", "soon"}, 2, "--wait wants seconds"},
        // A command that replaces the file whole waits for its edit as well.
        {LOCK_EX,
         {"create", file, image, "--wait", "0.1"},
         1,
         "is being edited by another process"},
        {LOCK_EX, {"convert", other, file, "--wait", "0"}, 1, "is being edited by another process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        HeldLock lock(file, c.held);
        ASSERT_TRUE(lock.locked());
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        EXPECT_EQ(flictest::ReadFileBytes(file), before);
    }
    EXPECT_TRUE(DotFiles(dir).empty());
}

TEST(FlicSharedFiles, ExportsBesideALoopOfEditsSeeOneVersion) {
    TempDir dir;
    std::vector<Bytes> old;
    const std::string file = dir.path("anim.flc");
    flictest::WriteFileBytes(file, NoiseAnimation(12, 5, &old));
    const std::string image = dir.path("x.png");
    const Bytes X = WriteFlatImage(image, 9);
    std::vector<Bytes> longer = old;
    longer.push_back(X);

    // Another process appends a page and deletes it again, over and over.
    const std::string loop = "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do " +
                             FlicCommandLine({"append", file, image}) + " || exit 1; " +
                             FlicCommandLine({"delete", file, "13"}) + " || exit 1; done";
    std::FILE* editor = popen((loop + " >/dev/null 2>&1; echo $?").c_str(), "r");
    ASSERT_NE(editor, nullptr);
    int exports = 0;
    int older = 0;
    // Exports until the editor is done (its output arrives at its end), at most 60.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        char buffer[16] = {};
        const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, editor);
        done = true;
        EXPECT_EQ(std::string(buffer, n), "0\n") << "an edit of the loop failed";
    });
    while (!done && exports < 60) {
        ToolRun run;
        const std::vector<Bytes> pages = ExportedPages(file, dir.path("pages"), &run);
        ++exports;
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(pages == old || pages == longer)
            << "export " << exports << ": " << pages.size() << " pages of a mix";
        older += pages == old ? 1 : 0;
    }
    watcher.join();
    pclose(editor);
    RecordProperty("exports", exports);
    RecordProperty("without_the_page", older);
}

TEST(FlicSharedFiles, AFileReplacedWhileItIsReadIsReadAgainOrRefused) {
    // Another program that takes no lock renames versions of the file over it, again and again;
    // every reading command either finishes on one version or says the file changed.
    TempDir dir;
    std::vector<Bytes> first;
    std::vector<Bytes> second;
    const flictest::Bytes a = NoiseAnimation(30, 6, &first);
    const flictest::Bytes b = NoiseAnimation(30, 7, &second);
    const std::string file = dir.path("anim.flc");
    flictest::WriteFileBytes(file, a);
    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        for (int i = 0; !stop; ++i) {
            const std::string temp = dir.path("next.tmp");
            flictest::WriteFileBytes(temp, i % 2 == 0 ? b : a);
            std::rename(temp.c_str(), file.c_str());
            // Paced so that some reads fall between two renames and finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    int changed = 0;
    for (int run = 0; run < 15; ++run) {
        ToolRun exported;
        const std::vector<Bytes> pages = ExportedPages(file, dir.path("pages"), &exported);
        if (exported.status == 0) {
            EXPECT_TRUE(pages == first || pages == second) << "run " << run << ": a mix";
        } else {
            EXPECT_EQ(exported.status, 1);
            EXPECT_TRUE(Contains(exported.output, "changed while reading")) << exported.output;
            ++changed;
        }
        const ToolRun checked = RunFlic({"check", file});
        EXPECT_TRUE(checked.status == 0 || Contains(checked.output, "changed while reading"))
            << checked.output;
    }
    stop = true;
    replacer.join();
    RecordProperty("refused", changed);
}

TEST(FlicSharedFiles, EditsOfADamagedFileAreRefusedAndLeaveItAsItWas) {
    TempDir dir;
    const flictest::Bytes whole = NoiseAnimation(8, 8, nullptr);
    const std::string file = dir.path("cut.flc");
    const std::string image = dir.path("x.png");
    WriteFlatImage(image, 1);
    const size_t record = 16 + 778 + 6 + kPixels;  // frame header, COLOR_256, FLI_COPY
    // Cut inside a page's pixels, inside a frame header, just after a page, and a header
    // counting more frames than the file holds.
    flictest::Bytes moreFrames = whole;
    moreFrames[6] = 9;
    const struct {
        const char* what;
        flictest::Bytes bytes;
    } files[] = {
        {"cut in a page", flictest::Bytes(whole.begin(), whole.begin() + 128 + 3 * record + 900)},
        {"cut in a header", flictest::Bytes(whole.begin(), whole.begin() + 128 + 5 * record + 9)},
        {"cut after a page", flictest::Bytes(whole.begin(), whole.begin() + 128 + 6 * record)},
        {"frames missing", moreFrames},
    };
    const std::vector<std::vector<std::string>> edits = {
        {"append", file, image},       {"insert", file, "2", image},
        {"replace", file, "1", image}, {"delete", file, "1"},
        {"speed", file, "40"},         {"append", file, image, "--in-place"},
    };
    for (const auto& f : files) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(f.what) + ": " + edit[0]);
            flictest::WriteFileBytes(file, f.bytes);
            const ToolRun run = RunFlic(edit);
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_TRUE(Contains(run.output, "damaged")) << run.output;
            EXPECT_TRUE(Contains(run.output, "flic check")) << run.output;
            EXPECT_TRUE(Contains(run.output, "flic repair")) << run.output;
            EXPECT_EQ(flictest::ReadFileBytes(file), f.bytes);
            EXPECT_TRUE(DotFiles(dir).empty());
        }
    }
}

TEST(FlicSharedFiles, TheNextEditRemovesACopyAKilledEditLeft) {
    TempDir dir;
    const std::string file = dir.path("anim.flc");
    flictest::WriteFileBytes(file, NoiseAnimation(3, 9, nullptr));
    const std::string image = dir.path("x.png");
    WriteFlatImage(image, 1);
    const std::string leftover = dir.path(".anim.flc.flic-Ab12Cd");
    flictest::WriteFileBytes(leftover, flictest::Bytes(5000, 1));
    // A folder of that name is where a new file is being written: not an edit's copy.
    const std::string folder = dir.path(".anim.flc.flic-Zz99Yy");
    std::filesystem::create_directory(folder);
    // Another file's copy is not this file's.
    const std::string other = dir.path(".other.flc.flic-Ab12Cd");
    flictest::WriteFileBytes(other, flictest::Bytes(10, 1));

    const ToolRun checked = RunFlic({"check", file});
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_TRUE(Contains(checked.output, ".anim.flc.flic-Ab12Cd (5000 bytes)")) << checked.output;
    EXPECT_FALSE(Contains(checked.output, "Zz99Yy")) << checked.output;
    EXPECT_TRUE(std::filesystem::exists(leftover));

    const ToolRun run = RunFlic({"append", file, image});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "removed " + leftover)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace flictools
