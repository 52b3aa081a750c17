// What `flic --help` and `flic COMMAND --help` print.
#pragma once

#include <string>

void PrintGeneralHelp();
// False when there is no such command.
bool PrintCommandHelp(const std::string& command);
