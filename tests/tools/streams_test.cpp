// The tool among other Unix tools: outputs that are devices, FIFOs, sockets or links are
// written through and never replaced, "-" reads standard input and writes standard output,
// --quiet prints nothing, several files at once, and output names that agree with the format.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

using flictest::Bytes;
using flictest::ReadFileBytes;
using flictest::SamplePath;
using flictest::TempDir;

// No command here may wait for ever: each runs under timeout(1).
constexpr const char* kTimeout = "timeout 30 ";

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s' and the shell reads the original text back.
std::string Q(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives the quoted command line behind the time limit. Redirections and pipes have to be added to
// the returned string, because an argument such as ">" would be quoted and reach the tool as plain
// text.
std::string Flic(const std::vector<std::string>& args) {
    return kTimeout + FlicCommandLine(args);
}

// The size test comes first so that std::equal cannot run past the end of short output. An empty
// magic matches any bytes, which is what the convert entry relies on. The cast matters where char
// is signed: the first PNG byte, 0x89, would otherwise be negative and differ from the uint8_t
// 0x89.
bool StartsWith(const Bytes& bytes, const std::string& magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// A command line whose standard output goes to `file` (RunShell takes the errors).
std::string ToFile(const std::string& command, const std::string& file) {
    // The braces decide where errors go. RunShell appends 2>&1 to the text, and behind the closing
    // brace it applies to the group, so errors reach the pipe while standard output goes to the
    // file. Without the braces the errors would be mixed into the file.
    return "{ " + command + " > " + Q(file) + "; }";
}

// Uses lstat, so a link reports S_IFLNK and not the kind of what it points at. A path that cannot
// be examined gives 0, which equals none of the kinds the tests compare with.
mode_t KindOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

// The input of most commands here. It holds 27 pages, a figure that several expectations below
// spell out.
const std::string kFlc = SamplePath("pillow_2422.flc");

// What each writing command makes of the sample, and how the bytes it writes begin.
struct Writer {
    // Labels the failure traces and goes into file names. The tests also compare it with "export"
    // and "convert" to treat those two apart.
    const char* name;
    std::vector<std::string> args;  // with OUT where the output goes
    // Empty where the first bytes are not checked, as for convert.
    const char* magic;
};

// Works on a copy, so the shared table keeps its placeholder. Only an argument that is exactly OUT
// is filled in: {"stamp", kFlc, "OUT"} with "-" becomes {"stamp", kFlc, "-"}.
std::vector<std::string> WithOut(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> filled = args;
    for (std::string& a : filled) {
        if (a == "OUT") a = out;
    }
    return filled;
}

// The order and layout of the entries are relied on: index 0 is taken as gif, index 2 as stamp,
// and args[1] as the input file. The table is built on the first call, which comes from a test
// body, so kFlc is already set by then.
const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"gif", {"gif", kFlc, "OUT", "--pages", "1-4"}, "GIF89a"},
        {"sheet", {"sheet", kFlc, "OUT", "--pages", "1-4"}, "\x89PNG"},
        {"stamp", {"stamp", kFlc, "OUT"}, "\x89PNG"},
        {"export", {"export", kFlc, "OUT", "--pages", "3"}, "\x89PNG"},
        {"convert", {"convert", SamplePath("animpro_ANN2.FLI"), "OUT"}, ""},
    };
    return writers;
}

// The bytes a writer gives a regular file, for comparison with what it gives anything else.
Bytes WrittenToAFile(const Writer& w, const TempDir& dir) {
    // The path depends on the writer's name alone, so a second call for the same writer in one
    // folder writes over the first result.
    const std::string out = dir.path(std::string("plain-") + w.name + ".out");
    std::vector<std::string> args = WithOut(w.args, out);
    // The name ends in .out whatever the format, so the agreement of name and format is kept out
    // of these comparisons.
    args.push_back("--force-format");
    // Export given a path makes a folder of pages, so its single page is taken from standard
    // output and sent to the file by the shell. The args prepared above are not used in this
    // branch.
    if (std::string(w.name) == "export") {
        const ToolRun run = RunShell(ToFile(FlicCommandLine(WithOut(w.args, "-")), out));
        EXPECT_EQ(run.status, 0) << run.output;
    } else {
        const ToolRun run = RunFlic(args);
        EXPECT_EQ(run.status, 0) << run.output;
    }
    return ReadFileBytes(out);
}

// Each kind of output is checked twice over: the bytes that arrive must equal those of a regular
// file, and the node must still be of its own kind afterwards. A tool that wrote a temporary file
// and renamed it over the node would leave a regular file there.
TEST(FlicStreams, DevicesFifosAndSocketsAreWrittenThroughAndStayWhatTheyAre) {
    TempDir dir;
    // Making a device node takes root, so without it the device part is left out while the FIFO
    // and socket parts still run.
    const bool root = geteuid() == 0;
    for (const Writer& w : Writers()) {
        if (std::string(w.name) == "export") continue;  // export writes a folder
        SCOPED_TRACE(w.name);
        const Bytes expected = WrittenToAFile(w, dir);
        // Without this, a writer that produced nothing would pass the FIFO comparison, empty
        // against empty.
        ASSERT_FALSE(expected.empty());

        // A character device: the null device made anew, which takes every byte.
        if (root) {
            const std::string node = dir.path(std::string("null-") + w.name);
            // Major 1, minor 3 is the null device on Linux. A private node in the test's folder
            // means that a wrong replacement cannot touch /dev/null itself.
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            const ToolRun run = RunShell(Flic(WithOut(w.args, node)));
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(KindOf(node), static_cast<mode_t>(S_IFCHR));
            EXPECT_FALSE(Contains(run.output, "replaced")) << run.output;
        }

        // A FIFO with a reader: the reader gets the same bytes a file would.
        const std::string fifo = dir.path(std::string("fifo-") + w.name);
        const std::string got = dir.path(std::string("from-fifo-") + w.name);
        // The FIFO must exist before the shell line starts, or cat's reader would find no file and
        // the tool would create a regular one.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        const ToolRun run =
            RunShell(std::string("(") + kTimeout + "cat " + Q(fifo) + " > " + Q(got) + " &) ; " +
                     Flic(WithOut(w.args, fifo)) + "; s=$?; sleep 0.2; exit $s");
        // The reader runs in the background because opening a FIFO for writing waits until someone
        // opens it for reading. The shell line keeps the tool's status in s across the sleep, so
        // this is the status of the tool and not of sleep.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(KindOf(fifo), static_cast<mode_t>(S_IFIFO));
        // The background cat may still be writing when the shell returns. This waits for the
        // expected size, at most 100 times 20 ms, about 2 seconds. Running out of tries is not a
        // failure in itself, since the comparison below then reports the difference.
        for (int i = 0; i < 100 && ReadFileBytes(got).size() < expected.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(ReadFileBytes(got), expected);
    }

    // A socket: the bytes go to whoever listens on it.
    const std::string path = dir.path("sock");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array. A length strictly below its size leaves room for the terminating
    // zero that the copy below includes.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Listening starts before the tool does, so a connection is queued even if the thread has not
    // reached accept yet.
    ASSERT_EQ(listen(listener, 1), 0);
    Bytes received;
    // Runs beside RunShell, which blocks this thread until the tool ends. The thread alone touches
    // received until the join, so no lock is needed.
    std::thread serve([&] {
        const int peer = accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        uint8_t buffer[4096];
        // A read of 0 bytes means the peer has closed its end, which is how the end of the output
        // is known on a stream socket.
        for (ssize_t n; (n = read(peer, buffer, sizeof(buffer))) > 0;) {
            received.insert(received.end(), buffer, buffer + n);
        }
        close(peer);
    });
    const ToolRun run = RunShell(Flic({"stamp", kFlc, path}));
    // The join must come before received is compared: it waits for the last bytes and makes them
    // visible to this thread.
    serve.join();
    close(listener);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(KindOf(path), static_cast<mode_t>(S_IFSOCK));
    // Index 2 is the stamp entry, whose arguments are the ones sent to the socket above.
    EXPECT_EQ(received, WrittenToAFile(Writers()[2], dir));
}

// Runs each writer under strace and looks at the flags with which the device node was opened. The
// result alone could not show this, since a device opened for reading as well would take the same
// bytes.
TEST(FlicStreams, ADeviceOutputIsOpenedForWritingOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    if (RunShell("command -v strace").status != 0) GTEST_SKIP() << "no strace";
    TempDir dir;
    const std::string node = dir.path("device");
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const std::string image = dir.path("one.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    std::vector<Writer> writers = Writers();
    // Create is added to a local copy of the table. Its output stands first and its input is an
    // image, so it would not fit the tests that take args[1] as the input.
    writers.push_back({"create", {"create", "OUT", image}, ""});
    for (const Writer& w : writers) {
        if (std::string(w.name) == "export") continue;
        const std::string trace = dir.path(std::string("trace-") + w.name);
        // The leak checker of a sanitised build cannot run under ptrace.
        const ToolRun run =
            RunShell(std::string(kTimeout) +
                     "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                     "strace -f -e trace=open,openat -o " +
                     Q(trace) + " " + FlicCommandLine(WithOut(w.args, node)));
        ASSERT_EQ(run.status, 0) << w.name << ": " << run.output;
        // The path is searched for with its quotes, as strace prints it, so an opened file whose
        // name merely begins with the node's path does not count.
        const ToolRun opens = RunShellStdout("grep -F " + Q("\"" + node + "\"") + " " + Q(trace));
        // This also proves that the trace caught the open at all. With an empty trace the two
        // checks below would pass without showing anything.
        EXPECT_TRUE(Contains(opens.output, "O_WRONLY")) << w.name << ": " << opens.output;
        EXPECT_FALSE(Contains(opens.output, "O_RDONLY")) << w.name << ": " << opens.output;
        EXPECT_FALSE(Contains(opens.output, "O_RDWR")) << w.name << ": " << opens.output;
        EXPECT_EQ(KindOf(node), static_cast<mode_t>(S_IFCHR));
    }
}

// For gif and an existing target the chain is gif-a, then elsewhere/gif-m, then gif-old.out. Both
// links must still be links after the run and the file at the end must hold the new bytes.
TEST(FlicStreams, ALinkIsFollowedAndItsTargetReplacedWhileTheLinkStays) {
    TempDir dir;
    std::filesystem::create_directory(dir.path("elsewhere"));
    for (const Writer& w : Writers()) {
        if (std::string(w.name) == "export") continue;
        SCOPED_TRACE(w.name);
        const Bytes expected = WrittenToAFile(w, dir);
        // A chain of two links, the last relative to its own folder; the file it ends at
        // exists (and is replaced) or not (and is made).
        for (const bool existing : {true, false}) {
            // For gif this gives elsewhere/gif-old.out on the first pass and elsewhere/gif-new.out
            // on the second, so the two passes do not share a target.
            const std::string target =
                dir.path("elsewhere/") + w.name + (existing ? "-old" : "-new") + ".out";
            // Only a FLIC file is replaced by a FLIC file, and never by an image.
            if (existing && std::string(w.name) == "convert") {
                std::filesystem::copy_file(kFlc, target);
            } else if (existing) {
                flictest::WriteFileBytes(target, {'o', 'l', 'd'});
            }
            const std::string middle = dir.path("elsewhere/") + w.name + (existing ? "-m" : "-n");
            // The link holds a bare file name, which is resolved from the folder the link lies in.
            // Resolved from the working folder or from that of the first link, it would lead to
            // another place.
            std::filesystem::create_symlink(std::filesystem::path(target).filename(), middle);
            const std::string link = dir.path(std::string(w.name) + (existing ? "-a" : "-b"));
            std::filesystem::create_symlink(middle, link);
            // The arguments are built in place by a lambda, with --force-format added because the
            // expected bytes were also made under a name that does not show the format.
            const ToolRun run = RunFlic([&] {
                std::vector<std::string> args = WithOut(w.args, link);
                args.push_back("--force-format");
                return args;
            }());
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(KindOf(link), static_cast<mode_t>(S_IFLNK));
            EXPECT_EQ(KindOf(middle), static_cast<mode_t>(S_IFLNK));
            EXPECT_EQ(ReadFileBytes(target), expected);
            // Checks both directions: the note has to appear when the target existed and be absent
            // when it was new. It names the link given on the command line, not the file at the
            // end of the chain.
            EXPECT_EQ(Contains(run.output, "note: replaced the existing " + link), existing)
                << run.output;
        }
    }
}

TEST(FlicStreams, ALinkToStandardOutputWritesThePipeAndStaysALink) {
    // As /dev/stdout is, made here so that a fault would not replace the system's.
    TempDir dir;
    const std::string link = dir.path("stdout");
    // /proc/self is resolved by the process that opens it, so the link leads to the tool's own
    // standard output, here the pipe to cat.
    std::filesystem::create_symlink("/proc/self/fd/1", link);
    const Writer& gif = Writers()[0];
    // The status of a pipeline is that of its last command, here cat, so the test goes by the
    // bytes. Errors are dropped to keep the summary out of them.
    const ToolRun piped = RunShellStdout(Flic(WithOut(gif.args, link)) + " 2>/dev/null | cat");
    EXPECT_EQ(Bytes(piped.output.begin(), piped.output.end()), WrittenToAFile(gif, dir));
    EXPECT_EQ(KindOf(link), static_cast<mode_t>(S_IFLNK));
}

TEST(FlicStreams, StandardInputIsReadAsTheFileAndItsCopyIsAlwaysRemoved) {
    TempDir dir;
    const std::string tmp = dir.path("tmp");
    // A folder of its own for temporary copies, empty at the start. That lets a single look at the
    // end cover every run below that is given this TMPDIR.
    std::filesystem::create_directory(tmp);
    // Placed before timeout, which hands its environment on to the tool.
    const std::string env = "TMPDIR=" + Q(tmp) + " ";
    // What each reading command prints of the file named and of the same bytes on standard
    // input; the file's name is the one difference.
    const std::vector<std::vector<std::string>> readers = {{"info"}, {"info", "--json"}, {"check"}};
    for (const std::vector<std::string>& command : readers) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> named = command;
        named.push_back(kFlc);
        std::vector<std::string> piped = command;
        piped.push_back("-");
        const ToolRun fromFile = RunFlic(named);
        const ToolRun fromInput = RunShell(env + Flic(piped) + " < " + Q(kFlc));
        ASSERT_EQ(fromInput.status, 0) << fromInput.output;
        std::string expected = fromFile.output;
        // Replaces every mention of the path, however many the output holds. The loop ends because
        // the replacement text does not contain the path.
        for (size_t at; (at = expected.find(kFlc)) != std::string::npos;) {
            expected.replace(at, kFlc.size(), "standard input");
        }
        EXPECT_EQ(fromInput.output, expected);
    }
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        std::vector<std::string> args = WithOut(w.args, "-");
        // The input stands at args[1] in each entry of the table. It is kept for the shell's
        // redirection and replaced by "-", so gif runs as "gif - - --pages 1-4", reading one
        // stream and writing the other.
        const std::string input = args[1];
        args[1] = "-";
        const ToolRun run = RunShellStdout(env + Flic(args) + " < " + Q(input) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Bytes(run.output.begin(), run.output.end()), WrittenToAFile(w, dir));
    }
    // A FIFO gives its bytes once, as standard input does: it is read the same way.
    const std::string fifo = dir.path("input-fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const ToolRun fromFifo = RunShell(std::string("(") + kTimeout + "cat " + Q(kFlc) + " > " +
                                      Q(fifo) + " &) ; " + env + Flic({"check", fifo}));
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.output;
    // Unlike standard input, the FIFO is reported under its own path.
    EXPECT_TRUE(Contains(fromFifo.output, fifo + ": ok, 27 pages")) << fromFifo.output;
    // A failure, and a reader that goes away (SIGPIPE), leave no copy behind either.
    EXPECT_EQ(RunShell(env + Flic({"info", "-"}) + " < /dev/null").status, 1);
    // Head takes one byte and leaves. The status would be head's, so it is not looked at; what
    // counts is the folder check below.
    RunShell(env + Flic({"info", "-"}) + " < " + Q(kFlc) + " | head -c 1");
    // Covers all the runs above that had TMPDIR set: the readers, the writers, the FIFO, the
    // failure and the broken pipe.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// However many inputs are copied when a signal comes, every copy goes: six FIFOs, five of them
// given and copied, the sixth never opened by a writer, so that the tool waits there for SIGINT.
TEST(FlicStreams, ASignalRemovesTheCopiesOfEveryInput) {
    TempDir dir;
    const std::string tmp = dir.path("tmp");
    std::filesystem::create_directory(tmp);
    std::string fifos, feeders;
    for (int k = 1; k <= 6; ++k) {
        const std::string fifo = dir.path("in-" + std::to_string(k));
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Appended piece by piece: g++ 12 at -O3 warns falsely on "(" + std::string.
        fifos += ' ';
        fifos += Q(fifo);
        // The sixth FIFO is named to the tool but gets no feeder, so opening it for reading blocks
        // and holds the tool at a known point.
        if (k > 5) continue;
        feeders += "(";
        feeders += kTimeout;
        feeders += "cat " + Q(kFlc) + " > " + Q(fifo) + " &); ";
    }
    // The tool runs without timeout in front, because $! has to be the tool's own process for the
    // signal to reach it. The feeders keep their limit. The second of sleep gives the five copies
    // time to be made before SIGINT is sent.
    const ToolRun run = RunShell(feeders + "TMPDIR=" + Q(tmp) + " " + FlicCommandLine({"info"}) +
                                 fifos + " & pid=$!; sleep 1; kill -INT $pid; wait $pid; echo $?");
    // 130 is 128 + 2, the shell's way of reporting an end by SIGINT, which is signal 2. It is
    // printed by echo, since the status of the whole line is echo's.
    EXPECT_TRUE(Contains(run.output, "130")) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Goes from a pipe, where the bytes must equal those of a file, to a terminal made by script(1),
// where the tool must print a message and none of the image bytes.
TEST(FlicStreams, StandardOutputCarriesTheFileAndATerminalIsRefused) {
    TempDir dir;
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const ToolRun run = RunShellStdout(Flic(WithOut(w.args, "-")) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        const Bytes bytes(run.output.begin(), run.output.end());
        EXPECT_TRUE(StartsWith(bytes, w.magic));
        // WrittenToAFile takes export's page from standard output too, so comparing the two would
        // show nothing new; for export the PNG signature is the check.
        if (std::string(w.name) != "export") {
            EXPECT_EQ(bytes, WrittenToAFile(w, dir));
        }
    }
    // A FLIC file written to standard output reads back as the animation.
    const std::string image = dir.path("one.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    const std::string made = dir.path("made.flc");
    // The same image given twice makes two pages, which the info line below counts.
    ASSERT_EQ(RunShell(ToFile(Flic({"create", "-", image, image}), made)).status, 0);
    EXPECT_TRUE(Contains(RunFlic({"info", made}).output, "pages        2"));

    // Export writes one page there, no more.
    const ToolRun many = RunFlic({"export", kFlc, "-", "--pages", "1-2"});
    // Status 2 marks a command line that is refused, in contrast to the 1 that failures on a file
    // give in these tests.
    EXPECT_EQ(many.status, 2);
    EXPECT_TRUE(Contains(many.output, "--pages N")) << many.output;

    // Skipping leaves the test here, but the checks above have already run and their failures
    // still count.
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a terminal";
    for (const Writer& w : Writers()) {
        const ToolRun onTerminal =
            RunShell(std::string(kTimeout) + "script -qec " +
                     Q(FlicCommandLine(WithOut(w.args, "-"))) + " /dev/null");
        // The command line is quoted a second time because script takes the whole command as one
        // argument. Script runs it on a pseudo-terminal, so both standard streams of the tool are
        // terminals there.
        EXPECT_TRUE(Contains(onTerminal.output, "standard output is a terminal")) << w.name;
        EXPECT_FALSE(Contains(onTerminal.output, "GIF89a")) << w.name;
        EXPECT_FALSE(Contains(onTerminal.output, "PNG")) << w.name;
    }
    // Nor is a terminal read as an animation: the tool does not wait for one to be typed.
    const ToolRun fromTerminal = RunShell(std::string(kTimeout) + "script -qec " +
                                          Q(FlicCommandLine({"info", "-"})) + " /dev/null");
    EXPECT_TRUE(Contains(fromTerminal.output, "standard input is a terminal"))
        << fromTerminal.output;
}

// The two streams are captured apart, since merged output could not show which of them a summary
// was written to.
TEST(FlicStreams, QuietPrintsNothingOnSuccessAndSummariesGoToStandardError) {
    TempDir dir;
    const std::string image = dir.path("one.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    const std::string flc = dir.path("a.flc");
    ASSERT_EQ(RunFlic({"create", flc, image, image}).status, 0);
    // The commands run in this order on shared files: the second gif and the second create meet an
    // existing output, and the edits work one after another on the a.flc made above. The entries
    // at 0, 5 and 9 are picked out again further down, so an insertion here moves them.
    const std::vector<std::vector<std::string>> commands = {
        {"gif", kFlc, dir.path("a.gif")},
        {"gif", kFlc, dir.path("a.gif")},  // again: replacing is quiet too
        {"sheet", kFlc, dir.path("a.png")},
        {"stamp", kFlc, dir.path("s.png")},
        {"export", kFlc, dir.path("pages")},
        {"check", kFlc},
        {"convert", kFlc, dir.path("b.flc")},
        {"create", dir.path("c.flc"), image},
        {"create", dir.path("c.flc"), image},
        {"append", flc, image},
        {"insert", flc, "1", image},
        {"replace", flc, "1", image},
        {"delete", flc, "1"},
        {"speed", flc, "50"},
        {"demo-frames", dir.path("frames"), "--frames", "2"},
    };
    for (const std::vector<std::string>& args : commands) {
        std::vector<std::string> quiet = args;
        quiet.push_back("--quiet");
        const SplitRun run = RunFlicSplit(quiet);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
    // Without --quiet the summary names the file, on standard error only.
    for (const std::vector<std::string>& args : {commands[0], commands[5], commands[9]}) {
        // The three picked are gif, check and append. In each, args[1] is the file the summary
        // must start with: the input for gif and check, the edited file for append.
        const SplitRun run = RunFlicSplit(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_TRUE(Contains(run.err, args[1] + ": ")) << run.err;
    }
    // Data stays on standard output under --quiet.
    const SplitRun info = RunFlicSplit({"info", "--quiet", kFlc});
    EXPECT_TRUE(Contains(info.out, "pages        27")) << info.out;
}

TEST(FlicStreams, EveryCommandThatReplacesAnOutputSaysSo) {
    TempDir dir;
    const std::string image = dir.path("one.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    const struct {
        std::vector<std::string> args;
        // The path that the note has to name.
        std::string out;
    } cases[] = {
        {{"gif", kFlc, dir.path("a.gif"), "--pages", "1-2"}, dir.path("a.gif")},
        {{"sheet", kFlc, dir.path("a.png"), "--pages", "1-2"}, dir.path("a.png")},
        {{"stamp", kFlc, dir.path("s.png")}, dir.path("s.png")},
        {{"convert", kFlc, dir.path("b.flc")}, dir.path("b.flc")},
        {{"create", dir.path("c.flc"), image}, dir.path("c.flc")},
    };
    for (const auto& c : cases) {
        // The folder is fresh, so the first run finds no output and must not print the note. The
        // second run is the same command and meets the file the first one made.
        const ToolRun first = RunFlic(c.args);
        ASSERT_EQ(first.status, 0) << first.output;
        EXPECT_FALSE(Contains(first.output, "replaced the existing")) << first.output;
        const ToolRun again = RunFlic(c.args);
        ASSERT_EQ(again.status, 0) << again.output;
        // The newline in the expected text pins the end of the name, so a longer path that starts
        // the same way would not match.
        EXPECT_TRUE(Contains(again.output, "note: replaced the existing " + c.out + "\n"))
            << again.output;
    }
    // An edit changes its file and does not call that replacing it.
    const ToolRun append = RunFlic({"append", dir.path("c.flc"), image});
    EXPECT_FALSE(Contains(append.output, "replaced the existing")) << append.output;
}

TEST(FlicStreams, SeveralFilesGiveOneResultEachAndTheWorstStatus) {
    TempDir dir;
    const std::string fli = SamplePath("animpro_ANN2.FLI");
    const std::string missing = dir.path("missing.flc");

    const ToolRun info = RunFlic({"info", kFlc, fli});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(Contains(info.output, "file         " + kFlc + "\n"));
    // The two newlines in front require an empty line between the results of two files.
    EXPECT_TRUE(Contains(info.output, "\n\nfile         " + fli + "\n"));
    // The missing file stands in the middle and one bad input is enough for status 1, although the
    // other two can be read.
    EXPECT_EQ(RunFlic({"info", kFlc, missing, fli}).status, 1);

    // A JSON array of both, which a JSON reader takes.
    const std::string json = dir.path("both.json");
    ASSERT_EQ(RunShell(ToFile(FlicCommandLine({"info", "--json", kFlc, fli}), json)).status, 0);
    const ToolRun parsed = RunShellStdout(
        "python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); "
        "print(len(a), a[0][\"format\"], a[1][\"format\"], a[1][\"pages\"])' " +
        Q(json));
    // The script prints the length of the array, both formats and the page count of the second
    // entry: two files, FLC then FLI, the latter with 19 pages.
    EXPECT_EQ(parsed.output, "2 FLC FLI 19\n");
    // One file stays one object.
    EXPECT_EQ(RunShellStdout(FlicCommandLine({"info", "--json", kFlc})).output.substr(0, 1), "{");

    const std::string broken = dir.path("broken.flc");
    Bytes bytes = ReadFileBytes(kFlc);
    // Half of the file keeps the header but loses the later frames.
    bytes.resize(bytes.size() / 2);
    flictest::WriteFileBytes(broken, bytes);
    // The damaged file stands between two good ones, so the line for the last file shows that the
    // check went on after the failure.
    const SplitRun check = RunFlicSplit({"check", kFlc, broken, fli});
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(Contains(check.err, kFlc + ": ok, 27 pages")) << check.err;
    EXPECT_TRUE(Contains(check.err, fli + ": ok, 19 pages")) << check.err;
    EXPECT_TRUE(Contains(check.err, "flic: " + broken + ": ")) << check.err;
    EXPECT_EQ(check.out, "");

    const std::string stamps = dir.path("stamps");
    std::filesystem::create_directory(stamps);
    const std::string copy = dir.path("second.flc");
    std::filesystem::copy_file(kFlc, copy);
    const ToolRun stamp = RunFlic({"stamp", "--to", stamps, kFlc, fli, copy});
    // One input without a stamp sets the status to 1, yet the stamps of the other two are written,
    // as the checks below show.
    EXPECT_EQ(stamp.status, 1) << "the FLI file has no stamp";
    EXPECT_TRUE(Contains(stamp.output, fli + ": no postage stamp")) << stamp.output;
    // The second input is a copy of the first, so both stamps must be the same. Output names come
    // from the input's name with .png in place of its extension.
    EXPECT_EQ(ReadFileBytes(stamps + "/pillow_2422.png"), ReadFileBytes(stamps + "/second.png"));
    // Shows that what was compared above is a readable PNG, not two equal but useless results.
    EXPECT_TRUE(ReadPalettisedPng(stamps + "/second.png").ok);
    EXPECT_FALSE(std::filesystem::exists(stamps + "/animpro_ANN2.png"));
    // Two files that would write the same stamp are refused before anything is written.
    const ToolRun clash = RunFlic({"stamp", "--to", stamps, kFlc, dir.path("x/pillow_2422.flc")});
    // Both inputs end in pillow_2422, so both would become pillow_2422.png. The folder x is not
    // made in this test, so status 2 and not 1 shows that the names were compared before the
    // second input was opened.
    EXPECT_EQ(clash.status, 2);
    EXPECT_TRUE(Contains(clash.output, "would both write")) << clash.output;
}

TEST(FlicStreams, FliFiguresComeFromTheStoredSeventieths) {
    TempDir dir;
    const ToolRun info = RunFlic({"info", SamplePath("pillow_a.fli")});
    EXPECT_TRUE(Contains(info.output, "delay        5/70 s, 71.429 ms (14.00 frames a second)"))
        << info.output;
    EXPECT_TRUE(Contains(info.output, "duration     27.429 s")) << info.output;
    const ToolRun json = RunFlic({"info", "--json", SamplePath("pillow_a.fli")});
    for (const char* field : {"\"fps\": 14,", "\"duration_s\": 27.429,", "\"delay_70ths\": 5,"}) {
        EXPECT_TRUE(Contains(json.output, field)) << field << "\n" << json.output;
    }
    // What speed says it set is what info then reads.
    const std::string fli = dir.path("x.fli");
    // Speed changes the file in place, so it is given a copy and the sample stays as it was.
    std::filesystem::copy_file(SamplePath("pillow_a.fli"), fli);
    const ToolRun speed = RunFlic({"speed", fli, "--fps", "30"});
    ASSERT_EQ(speed.status, 0) << speed.output;
    // 30 frames a second would need 70/30, about 2.33 seventieths. The nearest whole number is 2,
    // which gives 70/2 = 35 frames a second, and the summary must state that real figure and not
    // the one asked for.
    EXPECT_TRUE(Contains(speed.output, "2/70 s (35.00 frames a second)")) << speed.output;
    EXPECT_TRUE(Contains(RunFlic({"info", fli}).output, "(35.00 frames a second)"));
    // 384 pages at 2/70 s each last 10.971 s.
    EXPECT_TRUE(Contains(RunFlic({"info", fli}).output, "duration     10.971 s"));
}

TEST(FlicStreams, InfoNamesTheChunkKindsAndCheckNotesRecordsAfterTheClosingFrame) {
    TempDir dir;
    const ToolRun fli = RunFlic({"info", SamplePath("animpro_ANN2.FLI")});
    EXPECT_TRUE(Contains(fli.output, "chunks       COLOR_64 x1, BYTE_RUN x1, DELTA_FLI x19\n"))
        << fli.output;
    const ToolRun json = RunFlic({"info", "--json", kFlc});
    EXPECT_TRUE(Contains(json.output,
                         "\"chunks\": {\"PSTAMP\": 1, \"COLOR_256\": 1, \"BYTE_RUN\": 1, "
                         "\"DELTA_FLC\": 24}"))
        << json.output;
    EXPECT_TRUE(Contains(json.output, "\"compression\": \"")) << "the module's own text stays";

    // Three empty frame records behind the closing frame.
    const std::string path = dir.path("after.flc");
    Bytes bytes = ReadFileBytes(kFlc);
    // Taken before anything is appended, so it is the offset of the first added record; the others
    // follow 16 bytes apart.
    const size_t end = bytes.size();
    for (int i = 0; i < 3; ++i) {
        // A frame record with nothing but its header: the size 16 and the type 0xF1FA, both low
        // byte first, then a chunk count of zero.
        bytes.insert(bytes.end(), {16, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    flictest::WriteFileBytes(path, bytes);
    const ToolRun check = RunFlic({"check", path});
    // Records behind the end are worth a note but are no error, so the status stays 0.
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_TRUE(Contains(check.output, path +
                                           ": note: 3 records stand after the closing frame, "
                                           "at offsets " +
                                           std::to_string(end) + ", " + std::to_string(end + 16) +
                                           ", " + std::to_string(end + 32)))
        << check.output;
    // The same file without the added records must not bring up the note, which shows that the
    // note comes from them.
    EXPECT_FALSE(Contains(RunFlic({"check", kFlc}).output, "after the closing frame"));
}

TEST(FlicStreams, AnOutputNamedForAnotherFormatIsRefusedUnlessForced) {
    TempDir dir;
    const std::string image = dir.path("one.png");
    WritePalettisedPngFile(image, 4, 2, Bytes(8, 1), Bytes{0, 0, 0, 9, 9, 9}, 2);
    // The rows cover three outcomes: an extension of another format is refused, one that fits is
    // accepted, and a missing or unknown one is accepted too. The upper-case new.PNG and new.FLC
    // show that case makes no difference.
    const struct {
        std::vector<std::string> args;
        // A plain name that is placed in the test's folder. No two rows share one, so a row cannot
        // be affected by what another left.
        std::string out;
        const char* names;  // the extension the message names; empty when accepted
    } cases[] = {
        {{"gif", kFlc, "OUT", "--pages", "1"}, "out.png", ".gif"},
        {{"sheet", kFlc, "OUT", "--pages", "1"}, "out.gif", ".png"},
        {{"stamp", kFlc, "OUT"}, "out.webp", ".png"},
        {{"convert", kFlc, "OUT"}, "new.gif", ".flc or .fli"},
        {{"create", "OUT", image}, "new.PNG", ".flc or .fli"},
        {{"convert", kFlc, "OUT"}, "new.fli", ""},
        {{"create", "OUT", image}, "new.FLC", ""},
        {{"gif", kFlc, "OUT", "--pages", "1"}, "no-extension", ""},
        {{"sheet", kFlc, "OUT", "--pages", "1"}, "sheet.data", ""},
    };
    for (const auto& c : cases) {
        const std::string out = dir.path(c.out);
        const ToolRun run = RunFlic(WithOut(c.args, out));
        if (std::string(c.names).empty()) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(std::filesystem::exists(out)) << c.out;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, std::string("name it ") + c.names)) << run.output;
        // The refusal must come before the output is created, not after an empty file has been
        // left there.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.out;
        std::vector<std::string> forced = WithOut(c.args, out);
        // The same command with --force-format must then write under the very name that was
        // refused.
        forced.push_back("--force-format");
        const ToolRun written = RunFlic(forced);
        EXPECT_EQ(written.status, 0) << written.output;
        EXPECT_TRUE(std::filesystem::exists(out)) << c.out;
    }
}

TEST(FlicStreams, NothingIsPrintedBeforeAnErrorAndPluralsAgree) {
    TempDir dir;
    const std::string text = dir.path("notes.txt");
    // 200 bytes are more than the 128 of a FLIC header, so the file is not refused merely for
    // being too short to hold one.
    flictest::WriteFileBytes(text, Bytes(200, 'x'));
    const SplitRun info = RunFlicSplit({"info", text});
    EXPECT_EQ(info.status, 1);
    // No heading or partial result may precede the error, so standard output has to be empty, not
    // just lack the page count.
    EXPECT_EQ(info.out, "");
    EXPECT_TRUE(Contains(info.err, text)) << info.err;

    const ToolRun one = RunFlic({"export", kFlc, dir.path("one"), "--pages", "2"});
    // The words after "page" are part of the expected text, so a wrong "1 pages" would not match.
    EXPECT_TRUE(Contains(one.output, "wrote 1 page to")) << one.output;
    const ToolRun single = RunFlic({"check", SamplePath("pillow_hopper.fli")});
    EXPECT_TRUE(Contains(single.output, "ok, 1 page of")) << single.output;
}

}  // namespace
}  // namespace flictools
