// How the tool writes its outputs, in one place for every command.
//
// A regular file (or a name that does not exist yet) appears whole or not at all: it is
// written first to a hidden temporary name in the destination's own folder (so that renaming
// it is one step of one file system), and renamed over the destination only when complete. A
// failure, or an interrupt the tool sees (SIGINT, SIGTERM, SIGHUP, SIGPIPE; a file size limit makes
// writes fail instead of ending the tool), removes the temporary file and leaves the
// destination as it was; after SIGKILL or a crash the destination is still as it was, and a
// leftover ".NAME.flic-XXXXXX" file beside it may be removed.
//
// A symbolic link is followed (through every link in a chain): the file it names is replaced
// that way, and the link stays a link.
//
// What is not a regular file is never replaced. A character or block device or a FIFO is
// opened for writing only and written directly. "-" is standard output; it, a socket, and any
// such destination of a writer that needs a file of its own to seek in (the FLIC writers) get
// the bytes from a temporary file in $TMPDIR when the output is complete, so that nothing is
// written to them before a failure. Standard output that is a terminal is refused.
//
// An output opened here is never opened for reading.
#pragma once

#include <string>

class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();  // removes the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes an empty file to write into, named by path(): a temporary one beside
    // `destination`, or the destination itself when it is a device or a FIFO. With `copyOf` the
    // temporary starts as a copy of that file (bytes and permission bits), ready to be edited;
    // an edit's destination must be a regular file. False with `error`.
    bool Begin(const std::string& destination, std::string* error,
               const std::string& copyOf = std::string());
    // A temporary name that does not exist yet, for a writer that must create the file itself:
    // the file NAME inside a new private folder ".NAME.flic-XXXXXX" beside `destination` (in
    // $TMPDIR when the destination is not a regular file).
    bool BeginNew(const std::string& destination, std::string* error);
    const std::string& path() const { return temp_; }
    const std::string& destination() const { return destination_; }

    // Puts the written file in place: renames it over the destination, or copies it to
    // standard output, a FIFO, a device or a socket (nothing to do for one written directly).
    // A `durable` commit of a regular file first flushes the file to disk and then the
    // folder, so that the new file also survives a power cut: the tool asks for it for FLIC
    // files, which may be the only copy of an animation, and not for the images it makes from
    // them (a page export would spend half its time flushing). A commit that replaces an
    // existing file notes "replaced the existing OUT" (not for edits, made with `copyOf`).
    // False with `error` set (and the destination untouched) when any step fails.
    enum class Flush { kNone, kDurable };
    bool Commit(std::string* error, Flush flush = Flush::kDurable);

  private:
    enum class Mode { kReplace, kThrough, kSpool };
    bool Prepare(const std::string& destination, bool needsFile, std::string* error);

    std::string destination_;  // as given, for messages
    std::string target_;       // the file to replace or write to, links followed
    std::string temp_;
    std::string folder_;  // the private folder of BeginNew
    Mode mode_ = Mode::kReplace;
    bool existed_ = false;  // a regular file is being replaced
    bool edit_ = false;
    bool committed_ = false;
};

// Why "-" is refused as an output on a terminal.
extern const char* const kTerminalOutput;
