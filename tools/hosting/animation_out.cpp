/*
 * Copies the pages of a FLIC file into a new one, if asked with one page replaced or inserted, or
 * with deep colours reduced to one shared palette. RewriteAnimation first opens the source and
 * settles everything that could refuse the job, then derives the writer's options from the
 * source's header and the order, and last passes the pages one by one to the writer. The helpers
 * around it convert delays between the two formats' units, look for stamps and chunks in the
 * source, and word refusals and failures. The functions that print a failure themselves leave
 * their callers only to return.
 */
#include "tools/hosting/animation_out.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "container/file_io.h"
#include "container/owners.h"
#include "tools/base/file_reasons.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/hosting/deep_page_reader.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/host_bitmap.h"
#include "tools/hosting/page_reader.h"
#include "tools/hosting/record_walk.h"
#include "tools/images/quantize.h"

namespace {

// The module has to be given a bitmap to draw the stamp into, but only its answer counts here and
// the picture is dropped. Any result other than success is taken as no stamp.
bool HasStamp(const FilterModule& module, const std::string& path) {
    ScratchBitmap stamp;
    StampRequest request{};
    request.fileName = path.c_str();
    request.bitmap = stamp.get();
    return module.getStamp(&request) == RESULT_SUCCESS;
}

// Reads the header straight from the file, because RewriteAnimation needs the speed in the file's
// own unit and the type that tells which unit that is.
bool ReadHeaderOf(const std::string& path, FlicHeader* header) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    if (!file.ok()) return false;
    return ReadFileHeader(file.get(), header) == RESULT_SUCCESS;
}

// Whether a frame of the file carries a chunk of `type`, as far as its records can be read.
bool HasChunk(const std::string& path, uint16_t type) {
    OpenFile file(KernelOpen(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMISSION_READ));
    FlicHeader header{};
    if (!file.ok() || ReadFileHeader(file.get(), &header) != RESULT_SUCCESS) return false;
    RecordReader reader;
    if (reader.Begin(file.get()) != RESULT_SUCCESS) return false;
    bool found = false;
    // The walk goes on while the callback returns true, so it ends at the first match or at a
    // record that is not ok. Such a record still has its chunks looked at first.
    WalkPagesAndSound(reader, header, [&](const WalkedRecord& walked) {
        if (walked.header.type == FRAME_TYPE) {
            for (const ChunkSpan& chunk : WalkedChunks(reader, walked)) {
                if (chunk.header.type == type) found = true;
            }
        }
        return !found && walked.ok();
    });
    return found;
}

}  // namespace

namespace {

uint32_t TicksPerSecond(AnimationFormat format) {
    return format == AnimationFormat::kFli ? kFliTicksPerSecond : kFlcTicksPerSecond;
}

}  // namespace

// For FLI, 100 ms becomes 7 ticks of 1/70 s, and 5 ms, which is less than half a tick, still
// becomes 1.
uint32_t SpeedForFormat(uint32_t milliseconds, AnimationFormat format) {
    return SpeedOfMilliseconds(milliseconds, TicksPerSecond(format));
}

uint32_t MillisecondsOfSpeed(uint32_t speed, AnimationFormat format) {
    const uint64_t ms = DelayMilliseconds(FrameDelay{speed, TicksPerSecond(format)});
    // The largest 32-bit speed counted in 1/70 s is about 61 billion milliseconds, which does not
    // fit the result, so the value is capped instead of wrapping round.
    return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

// Each side is checked on its own: 320 x 200 gives the empty string, while 200 x 320 is refused
// for its height although it has as many pixels.
std::string FliSizeRefusal(uint32_t width, uint32_t height) {
    if (width <= kFliMaxWidth && height <= kFliMaxHeight) return "";
    return "an FLI file holds pictures of at most 320 x 200, not " + std::to_string(width) + " x " +
           std::to_string(height) + "; write an FLC file (OUT.flc) instead";
}

void NoteRoundedColours(const std::string& path) {
    Note(path +
         ": an FLI file keeps 6 bits of each colour component; the two low bits of some "
         "colours were dropped");
}

int FailWriter(const std::string& shownPath, const std::string& what, Result result,
               const std::string& written) {
    // A refused write or seek may be a full disk where the file is written, which is then said
    // in words.
    if (result == RESULT_WRITE_FAILED || result == RESULT_SEEK_FAILED) {
        // The file being written may lie on another file system than the name shown to the user,
        // so `written` is asked about when it is given. An empty reason means no lack of space was
        // found, and the general message below is used.
        const std::string full = NoSpaceReason(written.empty() ? shownPath : written);
        if (!full.empty()) {
            std::fprintf(stderr, "flic: %s: %s: %s (code %d)\n", shownPath.c_str(), what.c_str(),
                         full.c_str(), static_cast<int>(result));
            return kExitFailure;
        }
    }
    return FailResult(shownPath, what, result);
}

// A file the module cannot open gives false, the same answer as a readable file of another format,
// and nothing is printed.
bool IsFliFile(const FilterModule& module, const std::string& path) {
    PageReader reader(module);
    if (reader.Open(path) != RESULT_SUCCESS) return false;
    return reader.info().format == FORMAT_FLI;
}

// The text leaves out the file's name, which the caller supplies to Fail. The reader must already
// be open, as the depth comes from its info.
std::string DeepColourRefusal(const PageReader& reader) {
    return "is a deep-colour file (" + std::to_string(reader.info().bitsPerPixel) +
           " bits a pixel); FLIC files are written and edited in 8 bits: 'flic convert FILE "
           "OUT.flc' makes a copy of 256 colours";
}

namespace {

// One palette for every page of a deep-colour file, as create chooses one for true-colour
// images: their colours kept exactly when all pages together have 256 or fewer, otherwise
// libimagequant's choice from a histogram of every page. Each reading decodes the file again
// rather than holding its pages.
bool ChooseDeepPalette(const FilterModule& module, const RewriteOrder& order,
                       SharedPalette* palette) {
    // The first pass only counts colours; the second, which gathers the histogram, runs only when
    // the count found too many to keep exactly. Each pass opens a reader of its own and starts
    // again at page 1.
    for (const bool gathering : {false, true}) {
        PageReader reader(module);
        const Result r = reader.Open(order.source);
        if (r != RESULT_SUCCESS) {
            FailModule(order.shownPath, "cannot read", r);
            return false;
        }
        LoadedPicture picture;
        for (int32_t page = 1; page <= reader.info().totalPages; ++page) {
            if (LoadPageOrFail(reader, order.shownPath, page, &picture) != kExitOk) return false;
            std::string error;
            if (!gathering) {
                IndexedImage image;
                image.width = picture.width;
                image.height = picture.height;
                image.rgba = DeepPageRgba(picture);
                palette->Count(image);
            } else if (!palette->Gather(DeepPageRgba(picture), picture.width, picture.height,
                                        &error)) {
                Fail(order.shownPath, error);
                return false;
            }
        }
        // With 256 colours or fewer the histogram is not needed, and the second decoding of the
        // whole file is saved.
        if (palette->exact()) break;
    }
    std::string error;
    // Choose comes after the passes because the palette has to cover every page, not just those
    // read so far.
    if (!palette->Choose(&error)) {
        Fail(order.shownPath, error);
        return false;
    }
    Note(order.shownPath + ": " +
         (palette->exact()
              ? "its " + std::to_string(palette->colours()) +
                    " colours are kept exactly in one palette for all pages"
              : "the pages are reduced together to one palette of " +
                    std::to_string(palette->colours()) + " colours with libimagequant"));
    return true;
}

}  // namespace

// The two results are set only on success. A failure after the writer has opened can leave
// `order.target` partly written, so the caller must not put it in place when this returns false.
bool RewriteAnimation(const FilterModule& module, const RewriteOrder& order, int32_t* pagesWritten,
                      uint32_t* delayMs) {
    PageReader reader(module, order.mode);
    const Result opened = reader.Open(order.source);
    if (opened != RESULT_SUCCESS) {
        FailModule(order.shownPath, "cannot read", opened);
        return false;
    }
    SharedPalette shared;
    // A non-null deep() marks a deep-colour source. Its palette is chosen before any page is
    // written, since all pages share it.
    if (reader.deep() != nullptr) {
        if (!order.reduceDeepColour) {
            Fail(order.shownPath, DeepColourRefusal(reader));
            return false;
        }
        if (!ChooseDeepPalette(module, order, &shared)) return false;
        // From here on the reader gives pages as indices into the shared palette, which the
        // copying loop needs because it passes picture.pixels and picture.paletteRgb to the
        // writer.
        reader.GiveIndexedPages(&shared);
    }
    const int32_t pages = reader.info().totalPages;
    const auto width = static_cast<uint32_t>(reader.info().width);
    const auto height = static_cast<uint32_t>(reader.info().height);
    const bool changing = order.change.kind != PageChange::Kind::kNone;
    // Inserting into 10 pages gives 11, while replacing one leaves 10. An empty source with an
    // insertion gives 1, so it passes the check below.
    const int32_t outPages = pages + (order.change.kind == PageChange::Kind::kInsert ? 1 : 0);
    if (outPages == 0) {
        Fail(order.shownPath, "has no pages");
        return false;
    }
    if (order.format == AnimationFormat::kFli) {
        const std::string refusal = FliSizeRefusal(width, height);
        if (!refusal.empty()) {
            Fail(order.target == order.source ? order.shownPath : order.shownPath, refusal);
            return false;
        }
    }
    FlicHeader header{};
    if (!ReadHeaderOf(order.source, &header)) {
        Fail(order.shownPath, "cannot read the header");
        return false;
    }
    // Whatever is not of the FLI type, deep-colour files included, is taken to count its delay as
    // FLC does.
    const AnimationFormat sourceFormat =
        header.type == FLIC_TYPE_FLI ? AnimationFormat::kFli : AnimationFormat::kFlc;
    // An FLI speed of 7 is 100 ms. An FLC target gets the speed converted from that, while an FLI
    // target takes the 7 itself and so is not rounded twice.
    const uint32_t milliseconds = MillisecondsOfSpeed(header.speed, sourceFormat);

    AnimationOptions options;
    options.format = order.format;
    options.width = static_cast<uint16_t>(width);
    options.height = static_cast<uint16_t>(height);
    // The same format keeps the header's delay exactly; another gets the nearest.
    options.speed =
        sourceFormat == order.format ? header.speed : SpeedForFormat(milliseconds, order.format);
    // An FLI file whose colours came in COLOR_256 chunks keeps them in 8 bits: its readers
    // took them so, as ffmpeg and Pillow do.
    options.chunks = order.chunks;
    // HasChunk reads through the source's records, so it comes last and runs only when both files
    // are FLI.
    options.fliEightBitColours = order.format == AnimationFormat::kFli &&
                                 sourceFormat == AnimationFormat::kFli &&
                                 HasChunk(order.source, CHUNK_COLOR_256);
    // True for a replacement of page 1 and for an insertion before it. In both cases the output
    // begins with the new image, so the source's stamp would show the wrong picture and
    // stampFromChange decides.
    const bool firstChanges = changing && order.change.page == 1;
    options.stamp =
        order.format == AnimationFormat::kFlc &&
        (firstChanges ? order.stampFromChange : order.keepStamp && HasStamp(module, order.source));
    // Said only when a stamp is really lost: one was to be kept, page 1 is unchanged and the
    // source has one.
    if (order.format == AnimationFormat::kFli && !firstChanges && order.keepStamp &&
        HasStamp(module, order.source)) {
        Note(order.shownPath + ": an FLI file carries no postage stamp; page 1's is not copied");
    }
    // The writer and its pictures are made with the first page to write, so that a file whose
    // first page does not load is refused before they are allocated.
    AnimationWriter writer;
    bool open = false;
    Result r = RESULT_SUCCESS;

    Progress progress(order.progressLabel, outPages);
    int32_t written = 0;
    // Every page, copied or changed, goes through here, so that opening the writer, counting and
    // progress stay in one place. It prints its own failure, and the callers just return false.
    auto add = [&](const uint8_t* pixels, const uint8_t* palette, const std::string& what) {
        if (!open) {
            r = writer.Open(order.target.c_str(), options);
            if (r != RESULT_SUCCESS) {
                FailWriter(order.shownPath, "cannot write " + order.target, r, order.target);
                return false;
            }
            open = true;
        }
        const Result added = writer.AddPage(pixels, width, palette);
        if (added != RESULT_SUCCESS) {
            FailWriter(order.shownPath, "cannot write " + what, added, order.target);
            return false;
        }
        // Counted only after the writer has accepted the page, so `written` is also the number of
        // the last page in the output.
        ++written;
        progress.Update(written);
        return true;
    };
    // Needs change.image to be set, so it is called only when the kind is kInsert or kReplace.
    auto addChange = [&]() {
        return add(order.change.image->pixels.data(), order.change.image->paletteRgb.data(),
                   "page " + std::to_string(order.change.page));
    };
    // In a file of 3 pages, an insertion at page 2 writes 1, image, 2, 3, and a replacement there
    // writes 1, image, 3 without loading the old page 2. A replacement must name a page from 1 to
    // the page count, because any other number matches nothing here.
    for (int32_t page = 1; page <= pages; ++page) {
        const bool here = changing && order.change.page == page;
        if (here && order.change.kind == PageChange::Kind::kInsert && !addChange()) return false;
        if (here && order.change.kind == PageChange::Kind::kReplace) {
            if (!addChange()) return false;
            continue;
        }
        LoadedPicture picture;
        if (LoadPageOrFail(reader, order.shownPath, page, &picture) != kExitOk) return false;
        // The message gives the page's number in the output: after an insertion at page 2, the
        // source's page 2 is called page 3.
        if (!add(picture.pixels.data(), picture.paletteRgb.data(),
                 "page " + std::to_string(written + 1))) {
            return false;
        }
    }
    // The loop ends at the last source page, so appending is done here: page 4 for a file of 3, or
    // page 1 for an empty one.
    if (order.change.kind == PageChange::Kind::kInsert && order.change.page == pages + 1 &&
        !addChange()) {
        return false;
    }
    r = writer.Finish();
    if (r != RESULT_SUCCESS) {
        FailWriter(order.shownPath, "cannot finish " + order.target, r, order.target);
        return false;
    }
    // Asked after the last page, so that rounding on any page leads to a single note.
    if (writer.stats().coloursRounded) NoteRoundedColours(order.shownPath);
    *pagesWritten = written;
    *delayMs = MillisecondsOfSpeed(options.speed, order.format);
    return true;
}
