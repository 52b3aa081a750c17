// flic: a command-line host of the FLIC filter module.
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "tools/help.h"
#include "tools/report.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"info", RunInfo},     {"export", RunExport},   {"check", RunCheck},
    {"stamp", RunStamp},   {"create", RunCreate},   {"append", RunAppend},
    {"insert", RunInsert}, {"replace", RunReplace}, {"delete", RunDelete},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintGeneralHelp();
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        if (argc > 2) {
            if (PrintCommandHelp(argv[2])) return kExitOk;
            std::fprintf(stderr, "flic: unknown command '%s' (see 'flic --help')\n", argv[2]);
            return kExitUsage;
        }
        PrintGeneralHelp();
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        const Args args(argv + 2, argv + argc);
        for (const std::string& a : args) {
            if (a == "--") break;
            if (a == "--help" || a == "-h") {
                PrintCommandHelp(name);
                return kExitOk;
            }
        }
        return c.run(args);
    }
    std::fprintf(stderr, "flic: unknown command '%s' (see 'flic --help')\n", name.c_str());
    return kExitUsage;
}
