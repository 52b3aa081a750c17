// What flic --help and flic COMMAND --help print.
#pragma once

#include <cstdio>
#include <string>

void PrintGeneralHelp();
// "usage: flic COMMAND ARGUMENTS..." and the list of commands, to `to`.
void PrintGeneralUsage(std::FILE* to);
// False for an unknown command.
bool PrintCommandHelp(const std::string& command);
// The usage line of one command and where to read more, to `to`.
void PrintCommandUsage(const std::string& command, std::FILE* to);
