// Checks on the paths commands write to, made before anything is written.
#pragma once

#include <string>

// An image file (OUT.png, OUT.gif) may be created or replaced, but not when it is a folder, a
// FLIC file, or the input itself. False after a message.
bool CheckImageOutput(const std::string& out, const std::string& input);

// True when the name ends in an image extension (.png, .gif, .jpg, .jpeg, .bmp, .tif, .tiff,
// .webp), any case.
bool HasImageExtension(const std::string& path);
