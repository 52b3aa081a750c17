// The command line itself: help for every command, and wrong command lines.
#include <gtest/gtest.h>

#include "tests/tools/tool_harness.h"

namespace flictools {
namespace {

// Names looked up in the general help only. The help of a single command is checked against the
// separate table of the next test, so a name added here is not covered there.
const char* const kCommands[] = {"info",   "export", "gif",     "webp",       "sheet",  "check",
                                 "stamp",  "create", "convert", "append",     "insert", "replace",
                                 "delete", "speed",  "pack",    "demo-frames"};

TEST(FlicCli, GeneralHelpNamesEveryCommandAndTheQuantisation) {
    const ToolRun run = RunFlic({"--help"});
    EXPECT_EQ(run.status, 0);
    // The two spaces before the name and the one after it tie the match to an entry of the command
    // list: the word stamp inside an option such as --stamp does not count.
    for (const char* command : kCommands) {
        EXPECT_TRUE(Contains(run.output, std::string("  ") + command + " ")) << command;
    }
    EXPECT_TRUE(Contains(run.output, "libimagequant"));
    EXPECT_TRUE(Contains(run.output, "exit status"));
    EXPECT_TRUE(Contains(run.output, "--background RRGGBB"));
    EXPECT_TRUE(Contains(run.output, "--quiet"));
    EXPECT_TRUE(Contains(run.output, "  demo-frames ")) << run.output;
}

// Each row pairs a command with words its help has to contain, wherever they stand in the text.
// Rewording a help text can therefore break a row here even though the command still behaves as
// before.
TEST(FlicCli, EachCommandDescribesItsUsageAndOptions) {
    const struct {
        const char* command;
        std::vector<const char*> mentions;
    } cases[] = {
        {"info", {"FILE...", "closing frame", "--json", "duration", "JSON array", "chunk kinds"}},
        {"export",
         {"OUTDIR", "--pages A-B", "page-0001.png", "--force", "export FILE - --pages N"}},
        {"gif",
         {"OUT.gif", "--loop N", "local", "hundredths", "rounded down", "--transparent INDEX"}},
        {"webp", {"OUT.webp", "--loop N", "--lossy Q", "lossless", "milliseconds"}},
        {"sheet", {"OUT.png", "--columns N", "--pages A-B", "page number"}},
        {"convert", {"IN", "OUT.flc", "postage stamp"}},
        {"speed", {"MS", "--fps N", "2000", "--in-place"}},
        {"check", {"FILE...", "--time", "pages per second", "after the closing frame"}},
        {"stamp", {"OUT.png", "no postage stamp in the first frame", "--to DIR", "DIR/NAME.png"}},
        {"create",
         {"--stamp", "--speed MS", "--fps N", "libimagequant", "GIF", "transparent",
          "--timing first", "--transparent RRGGBB|INDEX", "no transparency"}},
        {"append", {"IMAGE", "scaled", "--in-place", "--background RRGGBB"}},
        {"insert", {"PAGE", "--stamp"}},
        {"replace", {"PAGE", "--stamp"}},
        {"delete", {"PAGE", "--in-place", "renamed over"}},
        {"demo-frames", {"OUTDIR", "--frames N", "--variant", "frame-0001.png"}},
        {"repair", {"IN OUT", "closing frame", "not even page 1", "locked"}},
        {"audio", {"OUT.wav", "22050", "libsndfile", "A file without sound records"}},
    };
    for (const auto& c : cases) {
        // Both ways of asking for help go through the same checks. The vectors are spelled out
        // because a range-for cannot deduce a type from nested braces alone.
        for (const std::vector<std::string>& args : {std::vector<std::string>{c.command, "--help"},
                                                     std::vector<std::string>{"help", c.command}}) {
            const ToolRun run = RunFlic(args);
            EXPECT_EQ(run.status, 0) << c.command;
            EXPECT_TRUE(Contains(run.output, std::string("usage: flic ") + c.command))
                << run.output;
            for (const char* m : c.mentions) EXPECT_TRUE(Contains(run.output, m)) << c.command;
            // Every command tells which commands take '-' and what --quiet and
            // --force-format do.
            for (const char* m : {"FILE '-' reads standard input", "OUT '-' writes standard output",
                                  "--quiet", "--force-format"}) {
                // The message adds the missing text to the command, since these four are shared by
                // all rows and the command alone would not tell which one is absent.
                EXPECT_TRUE(Contains(run.output, m)) << c.command << ": " << m;
            }
        }
    }
}

// Status 2 is kept for command lines that are wrong in themselves; a well-formed request the tool
// has to refuse, such as a picture too large for an FLI file, ends with 1. The rows cover a
// missing command, an unknown one, missing operands, an unknown option, an option without its
// value, and values out of range or not numeric: 5-2 runs backwards, and 0 is no page because
// pages count from 1.
TEST(FlicCli, WrongCommandLinesExitWithStatusTwoAndSayWhy) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "usage: flic COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"info"}, "expected FILE..."},
        {{"export", "a.flc"}, "expected FILE and OUTDIR"},
        {{"export", "a.flc", "out", "--pages", "5-2"}, "--pages"},
        {{"check", "a.flc", "--fast"}, "unknown option --fast"},
        {{"create", "a.flc"}, "at least one IMAGE"},
        {{"create", "a.flc", "p.png", "--speed", "soon"}, "--speed"},
        {{"create", "a.flc", "p.png", "--speed"}, "needs a value"},
        {{"insert", "a.flc", "0", "p.png"}, "PAGE must be a page number"},
        {{"delete", "a.flc", "x"}, "PAGE must be a page number"},
    };
    for (const auto& c : cases) {
        // Nothing here creates a.flc or p.png, so the complaint has to come from reading the
        // arguments, before a file is needed.
        const ToolRun run = RunFlic(c.args);
        EXPECT_EQ(run.status, 2) << run.output;
        // Only a part of the message is compared. For a bad option value the name of the option is
        // enough, which leaves the rest of the wording free.
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    }
}

}  // namespace
}  // namespace flictools
