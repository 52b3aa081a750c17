// Writing an animated GIF with giflib, one page at a time, into a file that appears only when
// complete (see staged_file.h). Each frame is made as small as the format allows: only the
// colours the animation uses go into the colour tables, a frame stores the rectangle in which
// its page differs from what is already on the screen, pixels there that the screen already
// shows become the transparent index when that makes the compressed frame shorter, and a page
// that repeats the one before adds its time to that frame instead of becoming a frame.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/files/staged_file.h"

struct GifFileType;

// A colour as the GIF writer compares pixels: 0xRRGGBB, or kGifClear for a pixel that shows
// nothing (the page's transparent index, when one is given).
constexpr uint32_t kGifClear = 0x1000000;
constexpr int kNoClearIndex = -1;

// The colours the pages show, gathered before writing: every colour of the animation when
// there are at most 256 of them (they become the one global table), otherwise the first
// page's colours and local tables for the frames that need others. The colours that change in
// the most frames come first, so that most frames use only the first entries and compress
// with shorter codes.
class GifColourSet {
  public:
    // The colours a page draws where it differs from the page added before it, pages given in
    // order. `changedRows` (one flag a row, or null for every row) says which rows' indices
    // differ from the page before; only those are looked at while the colours stay the same.
    void Add(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
             const std::vector<uint8_t>* changedRows, int clearIndex);
    std::vector<uint32_t> GlobalColours() const;

  private:
    struct Use {
        uint64_t frames = 0;  // in which the colour is drawn where the page changed
        uint64_t pixels = 0;
    };
    static std::vector<uint32_t> ByUse(const std::unordered_map<uint32_t, Use>& uses);

    std::unordered_map<uint32_t, Use> all_;  // stops growing past 256
    std::unordered_map<uint32_t, Use> first_;
    std::vector<uint8_t> previousPixels_;  // the page added last
    std::array<uint32_t, 256> previousColours_{};
    bool added_ = false;
    bool tooMany_ = false;
};

// A frame ready to be encoded: the rectangle it stores, cut from the page and from what the
// screen shows before it is drawn, so that frames can be encoded apart from one another (see
// GifWriter::Encode).
struct GifFrameJob {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> page;            // width x height palette indices of the page
    std::array<uint32_t, 256> colours{};  // the colour of each index, kGifClear for the clear one
    // For a small frame, the same rectangle of the screen before the frame is drawn; for a
    // large one, 1 where the screen already shows the pixel's colour (a clear pixel never
    // counts). Both are empty for the first frame, `free` also when no pixel is shown already.
    std::vector<uint32_t> screen;
    std::vector<uint8_t> free;
    int disposal = 0;
    uint32_t endHundredths = 0;
};

// A frame encoded: its image descriptor, local colour table and compressed pixels as they go into
// the file, and what its control block says (disposal, transparent index) with its end time.
struct GifFrameBytes {
    std::vector<uint8_t> bytes;
    int disposal = 0;
    uint32_t endHundredths = 0;
    int clear = -1;
    bool local = false;
    std::string error;  // empty when the frame was encoded
};

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // `globalColours` (from GifColourSet) become the global colour table. `plays` is how many
    // times the animation is shown: 0 for ever, 1 once (no loop extension), N for N times.
    bool Open(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint32_t>& globalColours, int64_t plays, std::string* error);
    // One page of `pixels` (width x height indices into `paletteRgb`, 768 bytes); the pixels
    // of `clearIndex` show nothing. `endHundredths` is the animation's running time when the
    // page ends; a frame's delay is the time to the end of its last page, at least 2
    // hundredths because browsers play shorter delays as a tenth of a second.
    // `changedRows` as for GifColourSet::Add: the rows whose indices differ from the page given
    // before, or null.
    bool AddPage(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
                 const std::vector<uint8_t>* changedRows, int clearIndex, uint32_t endHundredths,
                 std::string* error);
    // Writes the last frame, ends the file and renames it into place.
    bool Finish(std::string* error);

    // The same in three steps, for frames encoded on other threads: Plan takes the pages in order
    // and, when a page ends the frame before it (the frame's last page is known, and the page
    // after it, which decides how the frame is disposed of), gives that frame as `*job` with
    // `*ready` true; PlanLast gives the last frame. Encode may run on any thread, for any number
    // of frames at once, between Open and Close; WriteFrame takes the frames in the order they
    // were planned. Close ends the file and renames it into place.
    void Plan(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& paletteRgb,
              const std::vector<uint8_t>* changedRows, int clearIndex, uint32_t endHundredths,
              GifFrameJob* job, bool* ready);
    void PlanLast(GifFrameJob* job, bool* ready);
    // A page known to repeat the page planned last (tools/host/repeated_pages.h): its time is
    // added to that frame, as Plan adds a repeated page's, without its pixels.
    void PlanRepeat(uint32_t endHundredths) {
        if (hasPending_) pendingEnd_ = endHundredths;
    }
    GifFrameBytes Encode(const GifFrameJob& job) const;
    bool WriteFrame(const GifFrameBytes& frame, std::string* error);
    bool Close(std::string* error);

    int frames() const { return frames_; }
    int localTables() const { return localTables_; }
    // The delays written, in hundredths.
    const std::vector<uint16_t>& delays() const { return delays_; }

  private:
    static int Output(GifFileType* gif, const uint8_t* data, int length);
    bool Fail(const char* what, std::string* error);
    // `next` and `nextColours`: the page that ends the pending frame, or null for the last.
    void PlanPending(const uint8_t* next, const std::array<uint32_t, 256>& nextColours,
                     GifFrameJob* job);

    StagedFile staged_;
    std::FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint32_t> global_;  // the global table's colours
    std::unordered_map<uint32_t, uint8_t> globalIndex_;
    int globalBits_ = 1;
    int planned_ = 0;
    int frames_ = 0;
    int localTables_ = 0;
    uint32_t written_ = 0;  // hundredths of the frames written
    std::vector<uint16_t> delays_;
    // Every page buffer is kept from frame to frame and only its rows that changed are
    // rewritten, so that a page costs what it changes rather than its size. Pages are kept as
    // their indices and looked up a row at a time; only the screen, which shows the colours of
    // many pages, is kept as colours, and only once a frame has been drawn on it (empty, it
    // shows nothing).
    std::vector<uint32_t> screen_;        // what a reader shows before the pending frame is drawn
    std::vector<uint8_t> screenCleared_;  // rows where screen_ differs from the page planned last
    std::vector<uint8_t> pendingRows_;    // rows where it differs from the page planned last
    std::vector<uint8_t> pendingPixels_;  // the page given last, as indices into pendingColours_
    std::array<uint32_t, 256> pendingColours_{};
    std::vector<uint8_t> incomingRows_;  // rows where the page being planned differs from it
    uint32_t pendingEnd_ = 0;
    bool hasPending_ = false;
    bool clearing_ = false;  // the pages have a clear index
};
