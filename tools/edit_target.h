// Where an edit of an existing file is made. By default on a copy beside the file, flushed to
// disk and renamed over it when the edit is complete, so that a failed or killed command
// leaves the old file or the new one and never a mix. With --in-place the module changes the
// file itself: no room for a copy is needed, but an edit that fails or is interrupted can
// leave pages changed or unreadable.
#pragma once

#include <string>

#include "tools/staged_file.h"

extern const char* const kInPlaceText;  // help text for --in-place

class EditTarget {
  public:
    // False with `error` set when the copy cannot be made.
    bool Begin(const std::string& path, bool inPlace, std::string* error);
    // The file the module is to change.
    const std::string& workPath() const { return inPlace_ ? path_ : staged_.path(); }
    // Puts the edited copy in place of the file (nothing to do in place).
    bool Commit(std::string* error);

  private:
    std::string path_;
    bool inPlace_ = false;
    StagedFile staged_;
};
