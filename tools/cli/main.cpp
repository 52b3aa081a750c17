// flic: a command-line host of the FLIC filter module.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tools/base/report.h"
#include "tools/cli/help.h"
#include "tools/cli/version.h"
#include "tools/commands/commands.h"
#include "tools/files/file_lock.h"
#include "tools/files/output_paths.h"

namespace {

// Turns the command line into one call of a command and an exit status. main registers the usage
// printer and hands over to Run, which strips the common options, answers version and help
// requests itself, and otherwise looks the name up in the table and starts the command through
// RunOnce. The common options take effect through setters such as SetQuiet, not through the
// arguments passed on, so they have to be handled before the command runs. FileChanged and
// FileBusy end in RunOnce, std::bad_alloc in main.
struct Command {
    const char* name;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"info", RunInfo},       {"export", RunExport},
    {"gif", RunGif},         {"webp", RunWebp},
    {"sheet", RunSheet},     {"check", RunCheck},
    {"stamp", RunStamp},     {"create", RunCreate},
    {"convert", RunConvert}, {"append", RunAppend},
    {"insert", RunInsert},   {"replace", RunReplace},
    {"delete", RunDelete},   {"speed", RunSpeed},
    {"pack", RunPack},       {"demo-frames", RunDemoFrames},
    {"repair", RunRepair},   {"audio", RunAudio},
};

// --wait SECONDS: from 0 (do not wait) to a day.
bool ParseWait(const std::string& text) {
    // strtod alone would also take signs, leading spaces, exponents, "inf" and "nan", so anything
    // but digits and dots is refused first.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // "1.2.3" passes the character test, but strtod stops after "1.2", so `end` falls short of the
    // text's end and the value is refused. 86400 itself is accepted.
    if (end != text.c_str() + text.size() || !(seconds >= 0) || seconds > 86400) return false;
    SetLockWait(seconds);
    return true;
}

// Options every command takes, wherever they stand before "--": taken out of the arguments.
// False when one of them is given a wrong value (the message is printed).
bool TakeCommonOptions(Args args, Args* rest) {
    bool ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The "--" itself stays in `rest`, because Run stops its search for --help there.
        if (a == "--") ended = true;
        if (!ended && (a == "--quiet" || a == "-q")) {
            SetQuiet(true);
            continue;
        }
        if (!ended && a == "--force-format") {
            SetForceFormat(true);
            continue;
        }
        if (!ended && (a == "--wait" || a.rfind("--wait=", 0) == 0)) {
            std::string value;
            if (a == "--wait") {
                // The next argument is taken as the value whatever it looks like. With --wait as
                // the last argument the value stays empty, which ParseWait refuses.
                if (i + 1 < args.size()) value = args[++i];
            } else {
                value = a.substr(7);
            }
            if (!ParseWait(value)) {
                std::fprintf(stderr, "flic: --wait wants seconds from 0 to 86400, not '%s'\n",
                             value.c_str());
                return false;
            }
            continue;
        }
        rest->push_back(a);
    }
    return true;
}

// Runs a command; one that found its file replaced while it read the pages starts again
// once, from the new file.
int RunOnce(int (*run)(const Args&), const Args& args) {
    try {
        try {
            return run(args);
        } catch (const FileChanged& changed) {
            Note(changed.path() + " changed while reading; starting again");
        }
        // Stands outside the inner try, so a second FileChanged reaches the outer handler and ends
        // in a failure instead of a third run.
        return run(args);
    } catch (const FileChanged& changed) {
        return Fail(changed.path(), "changed while reading (another program is replacing it)");
    } catch (const FileBusy& busy) {
        return Fail(busy.path(), busy.what());
    }
}

}  // namespace

namespace {

int Run(int argc, char** argv);

}  // namespace

// Pictures too large for the memory there is end in a message, not an abort.
int main(int argc, char** argv) {
    SetUsagePrinter(PrintCommandUsage);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return FailTool("out of memory");
    }
}

namespace {

int Run(int argc, char** argv) {
    Args all;
    // Stripping comes before the name is read, so in "flic --quiet info a.flc" the first argument
    // left is "info".
    if (!TakeCommonOptions(Args(argv + 1, argv + argc), &all)) return kExitUsage;
    if (all.empty()) {
        PrintGeneralUsage(stderr);
        return kExitUsage;
    }
    const std::string name = all[0];
    if (name == "--version" || name == "-V") {
        std::printf("flic %s\n", kFlicVersion);
        return kExitOk;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        if (all.size() > 1) {
            if (PrintCommandHelp(all[1])) return kExitOk;
            std::fprintf(stderr, "flic: unknown command '%s' (see 'flic --help')\n",
                         all[1].c_str());
            return kExitUsage;
        }
        PrintGeneralHelp();
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        const Args args(all.begin() + 1, all.end());
        // Help is looked for before the command starts, so "flic gif --help" never reaches RunGif.
        // Behind "--" the same word is an ordinary argument.
        for (const std::string& a : args) {
            if (a == "--") break;
            if (a == "--help" || a == "-h") {
                if (PrintCommandHelp(name)) return kExitOk;
                std::fprintf(stderr, "flic: no help for '%s'\n", name.c_str());
                return kExitFailure;
            }
        }
        return RunOnce(c.run, args);
    }
    std::fprintf(stderr, "flic: unknown command '%s'\n", name.c_str());
    PrintGeneralUsage(stderr);
    return kExitUsage;
}

}  // namespace
