// Checks on the paths commands write to, made before anything is written. None of them opens
// an output that is not a regular file: a FIFO or a device is only looked at with stat.
#pragma once

#include <string>
#include <vector>

#include "encode/animation_writer.h"

// What a command writes, for the check of the output's name.
enum class OutputFormat { kPng, kGif, kWebp, kFlic, kWav };

// An image file (OUT.png, OUT.gif) may be created or replaced, but not when it is a folder, a
// FLIC file, or the input itself; "-" (standard output), a device, a FIFO and a socket are
// written through. False after a message.
bool CheckImageOutput(const std::string& out, const std::string& input);
// The same, and (unless --force-format was given) a name whose extension names another
// format than `format` is refused with a message naming the extension to use.
bool CheckImageOutput(const std::string& command, const std::string& out, const std::string& input,
                      OutputFormat format);

// A FLIC file to create: not a folder, not one of `inputs`, not an existing regular file that
// is something else than a FLIC file, and named .flc or .fli (or anything else not naming
// another format) unless --force-format. False after a message.
bool CheckFlicOutput(const std::string& command, const std::string& out,
                     const std::vector<std::string>& inputs);

// False after a message when standard output is a terminal, which is no place for a file.
bool CheckStandardOutput();

// True when the name ends in an image extension (.png, .gif, .jpg, .jpeg, .bmp, .tif, .tiff,
// .webp), any case.
bool HasImageExtension(const std::string& path);

// --force-format, taken by every command: write the format the command writes whatever the
// output's name says.
void SetForceFormat(bool force);

// FLI for a name ending in ".fli" (any case), FLC otherwise.
AnimationFormat FormatForPath(const std::string& path);
const char* FormatName(AnimationFormat format);
