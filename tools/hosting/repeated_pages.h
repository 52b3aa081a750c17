// Which pages repeat the page before them, known from the file's records alone, so that the
// commands that fold repeated pages into one frame (gif, webp) neither load nor compare them.
//
// Every chunk of a frame writes fixed values at fixed places, whatever the picture under it:
// BLACK, BYTE_RUN and FLI_COPY paint the whole picture, a line delta writes its packets' bytes
// where its skips lead, and a palette chunk sets the entries it names. Decoding a record twice
// in a row therefore gives the picture and the colours of decoding it once: a page whose record
// holds the same bytes as the record before it shows the same page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RepeatedPages {
  public:
    // Walks the records of the file at `path` as the module's frame table finds them; from the
    // first record the walk refuses on, no page is known to repeat (those pages are loaded, and
    // fail, as before).
    void Learn(const std::string& path);
    // Whether page `page` (from 1) has the same record bytes as page `page` - 1.
    bool Repeats(int64_t page) const {
        return page >= 2 && static_cast<uint64_t>(page) <= repeats_.size() &&
               repeats_[static_cast<size_t>(page - 1)];
    }

  private:
    std::vector<bool> repeats_;  // for pages 1, 2, ...
};
