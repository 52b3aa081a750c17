// Writing a whole animation, page by page, as compactly as the format allows.
//
// Each page becomes the smallest correct frame: an empty frame when nothing changed, a line delta
// against the page before (DELTA_FLC in FLC files, DELTA_FLI in FLI files), BYTE_RUN
// for a whole picture (an all-zero one too: Pillow 9 refuses BLACK chunks, and runs of zero cost a
// few bytes a row), and FLI_COPY only where it is smaller still and the width is a multiple of 4
// (some readers expect its rows padded to 4 bytes). Colours go into a
// palette chunk only when they change, holding only the entries that did. Finish() adds the closing
// frame, which turns the last page back into page 1 (with page 1's colours when they differ;
// a file of one page needs none and gets none), and writes the header. The writer holds page 1,
// the page before and two chunk buffers (about two pictures each), whatever the number of pages.
//
// Usage:
//   AnimationWriter writer;
//   Result r = writer.Open("out.flc", options);
//   for each page: r = writer.AddPage(indices, width, palette);
//   r = writer.Finish();
// Every call returns RESULT_SUCCESS or the module's failure code; after a failure the writer
// refuses everything but destruction (RESULT_BAD_FORMAT), and a file opened by name is left as
// far as it was written. The destructor closes the file without finishing it.
#pragma once

#include <cstdint>

#include "host/result.h"

// Which chunks the writer may put into a file.
enum class ChunkSet : uint8_t {
    // Only the chunks the format's own tools put into the file's type, which is all the small
    // players inside game engines decode: FLC files hold COLOR_256, BYTE_RUN, DELTA_FLC, FLI_COPY
    // and PSTAMP; FLI files COLOR_64 (COLOR_256 when asked for 8-bit colours), BYTE_RUN,
    // DELTA_FLI and FLI_COPY.
    kStandard,
    // The smallest frame of any chunk the general readers decode in either type: FLC files
    // also take the byte-wise DELTA_FLI where it is smaller than DELTA_FLC.
    kAny,
};

enum class AnimationFormat : uint8_t {
    kFlc,  // header type 0xAF12: any size, 8-bit colours, speed in milliseconds
    kFli,  // header type 0xAF11: at most 320 x 200, 6-bit colours, speed in 1/70 s
};

struct AnimationOptions {
    AnimationFormat format = AnimationFormat::kFlc;
    uint16_t width = 0;   // 1 or more (FLI: at most 320)
    uint16_t height = 0;  // 1 or more (FLI: at most 200)
    uint32_t speed = 0;   // the header's delay, in the file's own unit
    bool stamp = false;   // FLC only: a postage stamp of page 1 in the first frame
    // FLI only: colours of 8 bits in COLOR_256 chunks, as some FLI files carry them, instead
    // of the 6 bits of COLOR_64 (for rewriting such a file without losing its colours).
    bool fliEightBitColours = false;
    ChunkSet chunks = ChunkSet::kStandard;
};

// Where the bytes go when the writer does not open a file itself. Writes arrive in file order,
// except that Finish() writes the 128-byte header at offset 0 last (the header's place is first
// written as zeros); a sink that cannot go back cannot take a FLIC file. The callback returns
// RESULT_SUCCESS, or a failure code that the writer passes up unchanged.
struct AnimationSink {
    void* context = nullptr;
    Result (*write)(void* context, uint32_t offset, const uint8_t* bytes, uint32_t count) = nullptr;
};

// What the writer has done so far.
struct AnimationStats {
    uint32_t pages = 0;           // pages added
    uint32_t bytes = 0;           // bytes written (the file's length after Finish)
    bool coloursRounded = false;  // FLI: some colour lost its two low bits
};

class AnimationWriter {
  public:
    AnimationWriter();
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter&) = delete;
    AnimationWriter& operator=(const AnimationWriter&) = delete;

    // Creates (or truncates) the file through the kernel's file services. RESULT_BAD_FORMAT for
    // options the format cannot hold (a size of 0, an FLI picture larger than 320 x 200, a stamp
    // in an FLI file), RESULT_OPEN_FAILED when the file cannot be made.
    Result Open(const char* fileName, const AnimationOptions& options);
    // The same, writing through `sink` (RESULT_BAD_FORMAT without a write callback).
    Result Open(const AnimationSink& sink, const AnimationOptions& options);

    // One page: height rows of width palette indices, `stride` bytes apart (top row first), and
    // 256 colours of red, green, blue (768 bytes, 8 bits each; an FLI file keeps their top six
    // bits unless fliEightBitColours). RESULT_BAD_FORMAT when the file already holds 4000 pages.
    Result AddPage(const uint8_t* indices, uint32_t stride, const uint8_t* palette);
    // The page before once more (an empty frame); RESULT_BAD_FORMAT before the first page.
    Result RepeatPage();

    // The chunk set, for a caller that opened the writer before choosing it: RESULT_BAD_FORMAT
    // once a page is written.
    Result SetChunks(ChunkSet chunks);

    // The header's delay (in the file's own unit), for a caller that learns it only from the
    // pages; it may change until Finish.
    void SetSpeed(uint32_t speed);

    // Writes the closing frame (for two pages or more) and the header; the file is complete
    // afterwards. A file of no pages is RESULT_BAD_FORMAT.
    Result Finish();

    const AnimationStats& stats() const { return stats_; }

  private:
    Result Begin(const AnimationOptions& options);
    Result WriteHeaderPlace();

    struct State;
    State* state_ = nullptr;
    AnimationStats stats_;
};
