// flic: a command-line host of the FLIC filter module.
#include <cstdio>
#include <new>
#include <string>

#include "tools/commands.h"
#include "tools/help.h"
#include "tools/report.h"
#include "tools/version.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
};

// Searched from the top by exact name; a command without an entry here cannot be run.
const Command kCommands[] = {
    {"info", RunInfo},       {"export", RunExport},
    {"gif", RunGif},         {"webp", RunWebp},
    {"sheet", RunSheet},     {"check", RunCheck},
    {"stamp", RunStamp},     {"create", RunCreate},
    {"convert", RunConvert}, {"append", RunAppend},
    {"insert", RunInsert},   {"replace", RunReplace},
    {"delete", RunDelete},   {"speed", RunSpeed},
    {"pack", RunPack},       {"demo-frames", RunDemoFrames},
};

// Options every command takes, wherever they stand before "--": taken out of the arguments.
Args TakeCommonOptions(Args args) {
    // The "--" itself is kept for the command. `info -q a.flc -- -q` turns quiet on and comes back
    // as `info a.flc -- -q`, where the last -q is left for the command to interpret.
    Args rest;
    bool ended = false;
    for (const std::string& a : args) {
        if (a == "--") ended = true;
        if (!ended && (a == "--quiet" || a == "-q")) {
            SetQuiet(true);
            continue;
        }
        rest.push_back(a);
    }
    return rest;
}

}  // namespace

namespace {

// Declared ahead so that main can stand first; unnamed namespaces in one source file are the same
// namespace, so the later definition is this function.
int Run(int argc, char** argv);

}  // namespace

// Pictures too large for the memory there is end in a message, not an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return FailTool("out of memory");
    }
}

namespace {

int Run(int argc, char** argv) {
    Args all = TakeCommonOptions(Args(argv + 1, argv + argc));
    if (all.empty()) {
        // Also reached when the line held nothing but -q, which has been taken out by now.
        PrintGeneralUsage(stderr);
        return kExitUsage;
    }
    const std::string name = all[0];
    if (name == "--version" || name == "-V") {
        std::printf("flic %s\n", kFlicVersion);
        return kExitOk;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        // `help gif` and `--help gif` both print the help of that one command; an unknown name is
        // a usage error, not a failure.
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
        // Help is looked for before the command runs, so -h wins over whatever is wrong with the
        // other arguments. Past "--" it is an ordinary argument.
        for (const std::string& a : args) {
            if (a == "--") break;
            if (a == "--help" || a == "-h") {
                PrintCommandHelp(name);
                return kExitOk;
            }
        }
        // The command sees its arguments without its own name, and what it returns becomes the
        // exit status.
        return c.run(args);
    }
    std::fprintf(stderr, "flic: unknown command '%s'\n", name.c_str());
    PrintGeneralUsage(stderr);
    return kExitUsage;
}

}  // namespace
