// Inputs that can be read only once (standard input, a FIFO, a pipe named /dev/fd/N) copied to
// a file the module can open by name as often as it needs.
#pragma once

#include <string>

// The file a command reads for the input NAME: NAME itself, or a copy in $TMPDIR of what can
// be read only once, made once and removed when the tool ends in any way it sees: of standard
// input for "-", of a FIFO (a pipe named /dev/fd/N by the shell's <(command) too). False with
// `error` set, also when standard input is a terminal.
bool InputFile(const std::string& name, std::string* path, std::string* error);
