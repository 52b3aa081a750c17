// What the module keeps of the file it wrote last, across saves within one process: the
// pictures and palettes of page 1 and of the last page, with the file's name, length, header and
// a hash of its bytes. An append to that file, while it is provably the one left, starts from
// the kept last page and closes on the kept page 1 instead of replaying the whole animation.
//
// This is the module's one state that outlives a call. It holds at most one file's two pictures
// (kernel memory, released when they are replaced, when keeping is switched off, and when the
// module is unloaded), and a lock guards it, so saves from several threads stay sound: a save
// takes the kept pictures out while it works and puts its own back when it succeeds.
#pragma once

#include <cstdint>

#include "container/content_hash.h"
#include "container/file_check.h"
#include "container/layouts.h"
#include "encode/frame_write.h"
#include "encode/host_rows.h"

struct KeptPages;

// The pictures one save holds; released when it goes unless handed back with KeepWrittenFile.
class KeptHold {
  public:
    KeptHold() = default;
    ~KeptHold();
    KeptHold(const KeptHold&) = delete;
    KeptHold& operator=(const KeptHold&) = delete;

    bool held() const { return pages_ != nullptr; }
    // Only while held.
    HeldPicture FirstPage() const;
    HeldPicture LastPage() const;
    uint32_t ClosingFrame() const;
    // Where a writer leaves the rows of a new last page and page 1.
    KeptRows LastPageRows() const;
    uint8_t* FirstPixels() const;
    uint8_t* FirstPalette() const;
    uint8_t* LastPalette() const;

    void Reset(KeptPages* pages = nullptr);
    KeptPages* Release();
    KeptPages* get() const { return pages_; }

  private:
    KeptPages* pages_ = nullptr;
};

// Takes what is kept when `name`, open as `file` with `onDisk` as its header and `length` bytes,
// is byte for byte the file that the last save left. On true `*hold` has the pictures, and
// `*upToClosing` the hash of the file's bytes from the end of its header to its closing frame.
// Anything kept of another state of the file is taken as well, as storage to reuse, with false.
bool TakeIfUnchanged(const char* name, int32_t file, const FlicHeader& onDisk, uint32_t length,
                     KeptHold* hold, ContentHash* upToClosing);
// Storage for the pictures of a file of the header's size, reusing what `hold` or the store
// has; false when nothing is to be kept (keeping off, a picture too large, no memory).
bool MakeRoomToKeep(const FlicHeader& header, KeptHold* hold);
// After a save that succeeded: the held pictures become what is kept of `name` as `file` is
// now, whose closing frame starts at `closingFrame`. `upTo`, when given, is the hash of the bytes
// up to `hashedTo`, which the save left as they were; the rest is read. Anything that fails
// here only means that nothing is kept.
void KeepWrittenFile(const char* name, int32_t file, uint32_t closingFrame, const ContentHash* upTo,
                     uint32_t hashedTo, KeptHold* hold);
// Page 1 as the state's canvas and palette show it goes into the held pictures; false when its
// rows cannot be read, and then nothing is held.
bool KeepCanvasAsFirstPage(const FlicHeader& header, FlicDecodeState* state, KeptHold* hold);
// A one-page file just written: the state's canvas and palette show its page, which is both
// page 1 and the last page.
void KeepOnePageFile(const char* name, int32_t file, const FlicHeader& header,
                     uint32_t closingFrame, FlicDecodeState* state);
// Edits that change pages other than by appending drop what is kept.
void ForgetLastWritten();

// Keeping can be switched off, so that the shortcut can be compared with a replay. On by
// default; switching it off releases what is kept.
void SetKeepLastWritten(bool on);
bool KeepsLastWritten();
