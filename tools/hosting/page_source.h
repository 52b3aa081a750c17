// The images a writing command turns into pages, read one at a time so that memory stays flat
// however many there are: a PNG gives one page, an animated GIF one page a frame.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/images/gif_read.h"
#include "tools/images/image.h"

struct SourcePage {
    std::string name;  // "a.png" or "anim.gif frame 3", for messages
    IndexedImage image;
    // The same page as the one before (a GIF frame that changed nothing): `image` is empty.
    bool repeat = false;
};

class PageSource {
  public:
    explicit PageSource(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}
    ~PageSource();
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // The next page; false at the end (with `error` empty) or on a failure (`error` set, naming
    // the input). Notes about how a picture was obtained are printed as it is read.
    bool Next(SourcePage* out, std::string* error);

    // Whether the notes on how each picture was obtained are printed as it is read (the
    // default), or left to the caller, which sums them up from the pictures.
    void SetNotesEach(bool each) { notesEach_ = each; }

    // True when every input is a PNG, so that the number of pages is known in advance.
    bool CountKnown() const;
    // The delay of GIF frames read so far that occurs most often, in milliseconds (frames that
    // browsers play at 100 ms counted as such), and whether they differ; 0 when none was read.
    uint32_t CommonGifDelay(bool* differ) const;

  private:
    // A PNG read and made a page on a thread of its own, ahead of the page asked for.
    struct Loaded {
        IndexedImage image;
        std::string note;
        std::string error;
        bool ok = false;
    };
    void ReadAhead();

    std::vector<std::string> inputs_;
    size_t next_ = 0;
    // The PNGs from inputs_[next_] on that are being read, in order; reading ahead stops at a
    // GIF, whose frames are read in order on the calling thread.
    std::deque<std::future<Loaded>> ahead_;
    size_t launched_ = 0;
    std::unique_ptr<GifReader> gif_;
    std::string gifPath_;
    int gifFrame_ = 0;
    std::map<uint32_t, int64_t> gifDelays_;  // milliseconds -> frames
    bool notesEach_ = true;
};
