// Where an edit of an existing file is made. By default on a copy beside the file, flushed to
// disk and renamed over it when the edit is complete, so that a failed or killed command
// leaves the old file or the new one and never a mix. With --in-place the module changes the
// file itself: no room for a copy is needed, but an edit that fails or is interrupted can
// leave pages changed or unreadable.
//
// Edits of one file take turns: each holds the file's exclusive lock (file_lock.h) from before
// it first reads the file until its copy is in place, so that two edits started together both
// land, one after the other.
#pragma once

#include <string>
#include <vector>

#include "tools/files/file_lock.h"
#include "tools/files/staged_file.h"

extern const char* const kInPlaceText;  // help text for --in-place

// The temporary copies ".NAME.flic-XXXXXX" that edits of `path` killed before their end left
// beside it (regular files only: a new file is written inside a private folder of that name).
std::vector<std::string> LeftoverCopies(const std::string& path);

class EditTarget {
  public:
    // Takes the edit's lock on the file (the one a symbolic link names), removes the copies
    // that killed edits left beside it (no live edit owns them while the lock is held), and
    // refuses a file whose frame table is damaged. Call it before the file is first read, so
    // that what the edit learns about the file stays true until it is done; Begin calls it
    // when it was not called. False with `error` set. A command made to rewrite damaged files
    // (pack) passes kAccepted; every other edit leaves them alone.
    enum class Damaged { kRefused, kAccepted };
    bool Lock(const std::string& path, std::string* error, Damaged damaged = Damaged::kRefused);
    // False with `error` set when the copy cannot be made.
    bool Begin(const std::string& path, bool inPlace, std::string* error);
    // The file the module is to change.
    const std::string& workPath() const { return inPlace_ ? path_ : staged_.path(); }
    // Puts the edited copy in place of the file (nothing to do in place).
    bool Commit(std::string* error);

  private:
    std::string path_;
    std::string real_;  // the file a symbolic link names, or path_
    bool inPlace_ = false;
    bool locked_ = false;  // Lock was called
    FileLock lock_;
    StagedFile staged_;
};
