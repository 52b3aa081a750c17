// Files that appear whole or not at all. Everything the tool writes goes first to a hidden
// temporary name in the destination's own folder (so that renaming it is one step of one file
// system), is flushed to disk, and is renamed over the destination only when complete. A
// failure, or an interrupt the tool sees (SIGINT, SIGTERM, SIGHUP; a file size limit makes writes
// fail instead of ending the tool), removes the temporary file and leaves the destination as it
// was; after SIGKILL or a crash the destination is still as it was, and a leftover
// ".NAME.flic-XXXXXX" file beside it may be removed.
#pragma once

#include <string>

class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();  // removes the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes an empty temporary file beside `destination`. With `copyOf` the temporary starts as
    // a copy of that file (bytes and permission bits), ready to be edited. False with `error`.
    bool Begin(const std::string& destination, std::string* error,
               const std::string& copyOf = std::string());
    // A temporary name that does not exist yet, for a writer that must create the file itself:
    // the file NAME inside a new private folder ".NAME.flic-XXXXXX" beside `destination`.
    bool BeginNew(const std::string& destination, std::string* error);
    const std::string& path() const { return temp_; }
    const std::string& destination() const { return destination_; }

    // Renames the temporary file over the destination. A `durable` commit first flushes the
    // file to disk and then the folder, so that the new file also survives a power cut: the
    // tool asks for it for FLIC files, which may be the only copy of an animation, and not
    // for the images it makes from them (a page export would spend half its time flushing).
    // False with `error` set (and the destination untouched) when any step fails.
    enum class Flush { kNone, kDurable };
    bool Commit(std::string* error, Flush flush = Flush::kDurable);

  private:
    std::string destination_;
    std::string temp_;
    std::string folder_;  // the private folder of BeginNew
    bool committed_ = false;
};
