// The pages of a file read with the format core's lenient reader, for the reading commands (the
// module's exports, which the tool reads through with --strict, refuse what this passes over).
// What was passed over is said once on standard error: the walk's findings (chunks of unknown
// types, a file that ends early, a record refused, sound records) when the file is opened, what
// decoding passed over when the reading is done.
//
// Pages come out as the module gives them (palette indices and their 256 colours). A reader of
// pages of another kind (true colour) plugs in here: LenientPages::Load is the one place that
// turns a decoded canvas into a LoadedPicture.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decode/lenient_reader.h"
#include "host/records.h"
#include "tools/hosting/page_picture.h"

class LenientPages : private PassedOverSink {
  public:
    explicit LenientPages(std::string shownPath) : shownPath_(std::move(shownPath)) {}
    ~LenientPages();
    LenientPages(const LenientPages&) = delete;
    LenientPages& operator=(const LenientPages&) = delete;

    // Reads the header of the open kernel file (the caller's), walks its records and fills
    // `info` as fltInfo would, with the pages the file gives.
    Result Open(int32_t file, FileInfoRecord* info);
    uint32_t pages() const { return reader_.pages(); }
    const FlicHeader& header() const { return reader_.header(); }
    bool steppedOverSound() const { return reader_.steppedOverSound(); }

    // Page `page` (1-based).
    Result Load(int32_t page, LoadedPicture* out);

    // Says what decoding passed over, once; the destructor says it when no one has.
    void SayWhatWasPassedOver();

  private:
    void Passed(const PassedOver& what) override;
    void Say(const std::string& text) const;

    std::string shownPath_;
    LenientReader reader_;
    bool walking_ = false;
    std::map<uint16_t, std::set<uint32_t>> unknownChunks_;  // type -> pages (0-based)
    std::set<uint32_t> shortPayloads_;                      // pages
    bool said_ = false;
    std::vector<uint8_t> row_;  // one row of the canvas, as it is read
};

// "3, 5-7": 0-based pages as the tool numbers them.
std::string PageList(const std::set<uint32_t>& pages);
