// flic create: a new animation written with the format core's compact writer, from images read
// one at a time, with one palette for all pages or each page's own.
#include <set>
#include <string>
#include <vector>

#include "encode/animation_writer.h"
#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/write_common.h"
#include "tools/files/file_lock.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/delays.h"
#include "tools/hosting/page_source.h"
#include "tools/images/image.h"
#include "tools/images/quantize.h"
#include "tools/images/transparency.h"

namespace {

// A page's colours, 4 bytes a pixel: as it was read when its reduction waits, or from its
// indices.
std::vector<uint8_t> ColoursOf(const IndexedImage& image) {
    // A copy goes out, so the caller may move or change the image afterwards.
    if (!image.rgba.empty()) return image.rgba;
    const size_t pixels = image.pixels.size();
    std::vector<uint8_t> rgba(4 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        // The index is widened before it is multiplied. Index 5 reads palette bytes 15, 16 and 17.
        const uint8_t* colour = &image.paletteRgb[3 * size_t{image.pixels[i]}];
        rgba[4 * i] = colour[0];
        rgba[4 * i + 1] = colour[1];
        rgba[4 * i + 2] = colour[2];
        // Palette entries hold no alpha, so each pixel comes out opaque. Transparency travels
        // separately, in the image's clear member.
        rgba[4 * i + 3] = 0xFF;
    }
    return rgba;
}

// What reading did to the images, said in one note however many there are: how many kept their
// colours exactly, were reduced, scaled or laid over the background, naming them when they are
// a few.
class ImageNotes {
  public:
    // One image can fall under several kinds, so the parts of the note need not add up to images_.
    // RunCreate does not call this for repeated pages, which therefore are not counted as images.
    void Count(const std::string& name, const IndexedImage& image) {
        ++images_;
        if (image.keptExactly) Add(&kept_, name);
        if (image.reduced) Add(&reduced_, name);
        if (image.laidOver) Add(&laidOver_, name);
    }
    // The size in the text is the image's own, so this has to be called before ScaleImage changes
    // it.
    void Scaled(const std::string& name, const IndexedImage& image) {
        Add(&scaled_, name + " is " + SizeText(image.width, image.height));
    }
    // How the pages' palettes were made, said with the rest.
    void SetPalette(const std::string& text) { palette_ = text; }
    // Builds the parts first and puts the image count in front afterwards, so that nothing is said
    // when no kind was counted. Three images of which two kept their colours and one was laid over
    // give "3 images: 2 kept their colours exactly (a.png, b.png), 1 laid over the background
    // (c.png)".
    void Say(uint32_t width, uint32_t height) const {
        std::string text;
        auto part = [&](const Kind& kind, const std::string& what) {
            if (kind.count == 0) return;
            text += text.empty() ? ": " : ", ";
            text += std::to_string(kind.count) + " " + what;
            // Add stops storing names at the limit while the count goes on. Past it the list would
            // be incomplete, so it is left out altogether.
            if (kind.count > kNamedMost) return;
            text += " (";
            for (size_t k = 0; k < kind.names.size(); ++k) {
                text += (k == 0 ? "" : ", ") + kind.names[k];
            }
            text += ")";
        };
        part(kept_, kept_.count == 1 ? "kept its colours exactly" : "kept their colours exactly");
        part(reduced_, "reduced with libimagequant");
        part(scaled_, "scaled to the animation's " + SizeText(width, height) +
                          " by the kernel's bitmap resize");
        part(laidOver_, "laid over the background");
        if (!text.empty()) {
            text = std::to_string(images_) + (images_ == 1 ? " image" : " images") + text;
        }
        // The palette sentence follows the counts after a semicolon, or stands alone when there
        // are none.
        if (!palette_.empty()) text += (text.empty() ? "" : "; ") + palette_;
        if (!text.empty()) Note(text);
    }

  private:
    // Images are named when a kind holds no more than this many.
    static constexpr int64_t kNamedMost = 3;
    struct Kind {
        int64_t count = 0;
        std::vector<std::string> names;
    };
    static void Add(Kind* kind, const std::string& name) {
        ++kind->count;
        if (kind->names.size() < kNamedMost) kind->names.push_back(name);
    }
    int64_t images_ = 0;
    Kind kept_, reduced_, scaled_, laidOver_;
    std::string palette_;
};

}  // namespace

// Checks all options before any image is opened, reads the images once for a shared palette if one
// is wanted, then reads them again and writes page by page into a staged file. The delay is
// settled only after the last page, because it can depend on the GIF frames read, and the staged
// file replaces the output as the last step that can fail.
int RunCreate(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"stamp", false},
                         {"speed", true},
                         {"fps", true},
                         {"background", true},
                         {"palette", true},
                         {"dither", false},
                         {"no-dither", false},
                         {"quality", true},
                         {"timing", true},
                         {"transparent", true},
                         kChunksOption},
                        &parsed, &error)) {
        return UsageError("create", error);
    }
    // The first positional argument is the output and the rest are images, so two is the least
    // that makes sense.
    if (parsed.positional.size() < 2) {
        return UsageError("create", "expected OUT.flc (or OUT.fli) and at least one IMAGE");
    }
    uint32_t delay = 0;
    bool delayGiven = false;
    int status = kExitOk;
    if (!ParseDelayOptions("create", parsed, &delay, &delayGiven, &status)) return status;
    if (!ApplyBackgroundOption("create", parsed, &status)) return status;
    bool shared = true;
    if (const std::string* mode = parsed.Value("palette")) {
        if (*mode != "shared" && *mode != "per-frame") {
            return UsageError("create",
                              "--palette wants 'shared' or 'per-frame', not '" + *mode + "'");
        }
        shared = *mode == "shared";
    }
    if (parsed.Has("dither") && parsed.Has("no-dither")) {
        return UsageError("create", "--dither and --no-dither exclude each other");
    }
    const Dithering dithering = parsed.Has("dither")      ? Dithering::kAlways
                                : parsed.Has("no-dither") ? Dithering::kNever
                                                          : Dithering::kStill;
    // Dithering and quality are set through free functions, not passed along with the images, so
    // they must be in place before the first page is read.
    SetDithering(dithering);
    // The default goes in first, and a valid --quality then replaces it.
    SetHighestQuality(kAnimationQuality);
    if (const std::string* quality = parsed.Value("quality")) {
        int64_t value = 0;
        if (!ParseInteger(*quality, 1, 100, &value)) {
            return UsageError("create",
                              "--quality wants a number from 1 to 100, not '" + *quality + "'");
        }
        SetHighestQuality(static_cast<int>(value));
    }
    ChunkSet chunks = ChunkSet::kStandard;
    if (!ParseChunksOption("create", parsed, &chunks, &status)) return status;
    TransparentKey key;
    if (!ParseTransparentKey("create", parsed, &key, &status)) return status;
    TimingPlan timing;
    // The page limit goes in because showing a frame for its time can take several pages, and
    // delayGiven because a delay from the user bears on the plan.
    if (!ParseTimingOption("create", parsed, delayGiven, kMaxPagesWritten, &timing, &status)) {
        return status;
    }
    const std::string& path = parsed.positional[0];
    if (!CheckFlicOutput(
            "create", path,
            std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()))) {
        return kExitFailure;
    }
    const AnimationFormat format = FormatForPath(path);
    bool stamp = parsed.Has("stamp");
    // Cleared here, before the writer's options and the summary use it, so that neither mentions a
    // stamp the file does not have.
    if (stamp && format == AnimationFormat::kFli) {
        Note("an FLI file carries no postage stamp; --stamp ignored");
        stamp = false;
    }
    const std::vector<std::string> inputs(parsed.positional.begin() + 1, parsed.positional.end());

    // With one palette for all pages, the images are read twice: first for the colours of
    // all of them, then to map each onto the palette chosen from them. Pages that already
    // share one palette keep their indices; pages that each have 256 colours or fewer are
    // given one palette only when all of them together fit it exactly, and otherwise keep
    // their own, so that no picture loses a colour it could keep.
    ImageNotes notes;
    // Used in a fixed order: Count for each page that is not a repeat, Gather for the pages once
    // one needs reducing, Choose once, then Map for each image of the second reading.
    SharedPalette palette;
    bool reduceTogether = false;
    if (shared) {
        // Stays on for the second reading as well, so a page that needs reducing arrives there
        // with its full colours in rgba and is mapped straight from them onto the shared palette.
        SetDeferReduction(true);
        PageSource first(inputs);
        first.SetNotesEach(false);
        SourcePage page;
        std::vector<uint8_t> firstColours;
        bool samePalette = true;
        bool needsReduction = false;
        // Counts repeated pages too, since each of them becomes a page of the file.
        int32_t counted = 0;
        // A page that needs reducing has more than 256 colours, so that all pages are reduced
        // together: libimagequant's histogram of every page is gathered in this same reading
        // from that page on, the pages before it read once more, so that pages that need no
        // reduction cost no histogram.
        auto gather = [&](const SourcePage& p) {
            if (palette.Gather(ColoursOf(p.image), p.image.width, p.image.height, &error)) {
                return true;
            }
            error = p.name + ": " + error;
            return false;
        };
        // A repeated page (a GIF frame that changes nothing) shows the page before it: counted
        // already, it weighs in the histogram as that page again.
        IndexedImage last;
        // The colours come from the page shown before, but an error names the repeated page, which
        // is the one being read.
        auto gatherAgain = [&](const SourcePage& p, const IndexedImage& shown) {
            if (palette.Gather(ColoursOf(shown), shown.width, shown.height, &error)) return true;
            error = p.name + ": " + error;
            return false;
        };
        while (first.Next(&page, &error)) {
            // One page over the limit is enough to end this reading. No error is set here; the
            // second reading meets the same page and refuses it by name.
            if (++counted > kMaxPagesWritten) break;
            if (page.repeat) {
                // Before any page needs reducing, a repeat is just passed over: the catch-up
                // reading below meets it again and weighs it then.
                if (needsReduction && !gatherAgain(page, last)) return FailTool(error);
                continue;
            }
            // A filled rgba marks a page whose reduction was put off.
            if (!page.image.rgba.empty()) {
                // Runs at most once, at the first page that needs reducing, and not when that is
                // page 1, which has none before it. If it is page 4, counted is 4 and the loop
                // gathers pages 1 to 3; page 4 itself is gathered further down with the later
                // ones.
                if (!needsReduction && counted > 1) {
                    // These pages have been read once already, so whatever reading them says is
                    // kept silent this time. The earlier setting is put back before an error is
                    // reported.
                    const bool wasQuiet = Quiet();
                    SetQuiet(true);
                    PageSource before(inputs);
                    before.SetNotesEach(false);
                    SourcePage earlier;
                    IndexedImage lastEarlier;
                    bool gathered = true;
                    // The order of the tests matters: after a failed gather no further page is
                    // read, so its error text is still there to report.
                    for (int32_t k = 1; gathered && k < counted && before.Next(&earlier, &error);
                         ++k) {
                        if (earlier.repeat) {
                            gathered = gatherAgain(earlier, lastEarlier);
                            continue;
                        }
                        gathered = gather(earlier);
                        // Moved only after gathering, which still needs the image. It is kept in
                        // case the next page repeats it.
                        lastEarlier = std::move(earlier.image);
                    }
                    SetQuiet(wasQuiet);
                    if (!gathered) return FailTool(error);
                    // A false return from Next means the end or a failure, and only the error text
                    // tells them apart.
                    if (!error.empty()) return FailTool(error + " (" + path + " not written)");
                }
                needsReduction = true;
                // A page still to be reduced has no palette to share, so keeping the indices as
                // they are is ruled out. This also makes reduceTogether true below, so each such
                // page is mapped before it is written.
                samePalette = false;
            } else if (firstColours.empty()) {
                // The first page that comes with a palette sets the one the others are compared
                // with.
                firstColours = page.image.paletteRgb;
            } else if (page.image.paletteRgb != firstColours) {
                samePalette = false;
            }
            // Counting and gathering both read the image, so they come before it is moved into
            // last.
            palette.Count(page.image);
            if (needsReduction && !gather(page)) return FailTool(error);
            last = std::move(page.image);
        }
        if (!error.empty()) return FailTool(error + " (" + path + " not written)");
        // With equal palettes the indices stay as they are. With differing ones a single palette
        // is made if all colours fit it or a page needs reducing anyway. Two pages of 200 colours
        // that make 250 together share one palette; if they make 400, each keeps its own.
        reduceTogether = !samePalette && (palette.exact() || needsReduction);
        if (!samePalette && !reduceTogether) {
            notes.SetPalette(
                "the pages' palettes differ and hold more than 256 colours together: each page "
                "keeps its own colours");
        }
        if (reduceTogether) {
            // Must succeed before the second reading, whose calls to Map use the palette chosen
            // here.
            if (!palette.Choose(&error)) return FailTool(error + " (" + path + " not written)");
            if (palette.exact()) {
                notes.SetPalette("the images' " + std::to_string(palette.colours()) +
                                 " colours are kept exactly in one palette for all pages");
            } else {
                notes.SetPalette(
                    "the images are reduced together to one palette of " +
                    std::to_string(palette.colours()) + " colours with libimagequant (" +
                    (dithering == Dithering::kAlways  ? "dithered"
                     : dithering == Dithering::kNever ? "no dithering"
                                                      : "dithered where the pages stay still") +
                    ")");
            }
        }
    }

    // The pages go into a temporary file that replaces OUT only when it is whole.
    StagedFile staged;
    if (!staged.BeginNew(path, &error)) return Fail(path, error);
    // A fresh source starts again at the first image; the one used for the palette has been read
    // through.
    PageSource source(inputs);
    source.SetNotesEach(false);
    // A total of 0 is passed when the number of pages cannot be told from the number of arguments.
    Progress progress("create", source.CountKnown() ? parsed.positional.size() - 1 : 0);
    // The notes of the first reading are not said twice.
    const bool wasQuiet = Quiet();
    // From here until the loop ends, each error return puts wasQuiet back first, or the failure
    // would be reported under the wrong setting.
    if (shared) SetQuiet(true);
    AnimationWriter writer;
    // Pages written and images read drift apart as soon as a frame is held for more than one page:
    // two frames of three pages each make pages 6 and frames 2.
    int32_t pages = 0;
    int64_t frames = 0;        // images read
    std::set<int> keyIndices;  // the entries transparent pixels took
    uint32_t width = 0;
    uint32_t height = 0;
    // A frame longer than the file's delay is repeated: the same page again is an empty frame.
    auto repeatForItsTime = [&](const SourcePage& page) {
        for (uint32_t repeat = 1; repeat < timing.RepeatsOf(frames); ++repeat) {
            const Result repeated = writer.RepeatPage();
            if (repeated != RESULT_SUCCESS) {
                SetQuiet(wasQuiet);
                return FailWriter(
                    path, "cannot repeat page " + std::to_string(pages) + " from " + page.name,
                    repeated);
            }
            ++pages;
        }
        // Raised only after the loop, because RepeatsOf takes the present frame's number, counted
        // from 0.
        ++frames;
        progress.Update(frames);
        return kExitOk;
    };
    SourcePage page;
    while (source.Next(&page, &error)) {
        // Tested before the page is written, so a file of exactly the limit passes and the next
        // image is refused.
        if (pages == kMaxPagesWritten) {
            SetQuiet(wasQuiet);
            return Fail(path, "a FLIC file holds at most " + std::to_string(kMaxPagesWritten) +
                                  " pages; " + page.name + " would be one more");
        }
        // The first page always takes the long way below, since that is where the writer is opened
        // and the size is set.
        if (page.repeat && pages > 0) {
            // The page before again, as AddPage would find it: an empty frame.
            const Result repeated = writer.RepeatPage();
            if (repeated != RESULT_SUCCESS) {
                SetQuiet(wasQuiet);
                return FailWriter(
                    path, "cannot write page " + std::to_string(pages + 1) + " from " + page.name,
                    repeated);
            }
            ++pages;
            const int repeatedFor = repeatForItsTime(page);
            if (repeatedFor != kExitOk) return repeatedFor;
            continue;
        }
        IndexedImage image = std::move(page.image);
        notes.Count(page.name, image);
        if (reduceTogether) {
            // Map fills a new image, which knows nothing of the pixels marked clear. The marks are
            // set aside here and handed to the mapped image afterwards.
            std::vector<uint8_t> clear = std::move(image.clear);
            IndexedImage mapped;
            if (!palette.Map(ColoursOf(image), image.width, image.height, &mapped, &error)) {
                SetQuiet(wasQuiet);
                return FailTool(page.name + ": " + error);
            }
            image = std::move(mapped);
            image.clear = std::move(clear);
        }
        int keyIndex = kNoTransparentIndex;
        // Comes after the mapping, because the index it hands back must belong to the palette the
        // page is written with, and before scaling, so it works on the image's own pixels.
        if (!ApplyTransparentKey(key, &image, &keyIndex, &error)) {
            SetQuiet(wasQuiet);
            return Fail(page.name, error + " (" + path + " not written)");
        }
        // Pages with their own palettes can each use a different entry; the set holds each entry
        // once for the closing note.
        if (keyIndex != kNoTransparentIndex) keyIndices.insert(keyIndex);
        // The first image sets the animation's size, so the writer can be opened only now. Later
        // images of another size are scaled to it.
        if (pages == 0) {
            width = image.width;
            height = image.height;
            if (format == AnimationFormat::kFli) {
                // Asked before the writer is opened, so a size that FLI does not take is refused
                // with its own reason.
                const std::string refusal = FliSizeRefusal(width, height);
                if (!refusal.empty()) {
                    SetQuiet(wasQuiet);
                    return Fail(path, refusal);
                }
            }
            AnimationOptions options;
            options.format = format;
            options.width = static_cast<uint16_t>(width);
            options.height = static_cast<uint16_t>(height);
            options.stamp = stamp;
            options.chunks = chunks;
            const Result r = writer.Open(staged.path().c_str(), options);
            if (r != RESULT_SUCCESS) {
                SetQuiet(wasQuiet);
                return FailWriter(path, "cannot write", r);
            }
        } else if (image.width != width || image.height != height) {
            notes.Scaled(page.name, image);
            const Result scaled = ScaleImage(&image, width, height);
            if (scaled != RESULT_SUCCESS) {
                SetQuiet(wasQuiet);
                return FailResult(page.name, "cannot scale the image", scaled);
            }
        }
        // By now the image has the animation's width and height, whether it came so or was scaled.
        const Result r = writer.AddPage(image.pixels.data(), width, image.paletteRgb.data());
        if (r != RESULT_SUCCESS) {
            SetQuiet(wasQuiet);
            return FailWriter(
                path, "cannot write page " + std::to_string(pages + 1) + " from " + page.name, r);
        }
        ++pages;
        const int repeatedFor = repeatForItsTime(page);
        if (repeatedFor != kExitOk) return repeatedFor;
    }
    // Put back before the error and the notes, which would otherwise be silenced by the second
    // reading's setting.
    SetQuiet(wasQuiet);
    if (!error.empty()) return FailTool(error + " (" + path + " not written)");
    notes.Say(width, height);

    // The timing plan comes first. Without one, a delay given by the user stands, and only when
    // there is neither is the GIF's own delay looked for.
    if (timing.folded) {
        delay = timing.speedMs;
        Note("the GIF frames' delays are whole pages of " + std::to_string(delay) +
             " ms rounded to hundredths: " + std::to_string(timing.pages) + " pages of " +
             std::to_string(delay) + " ms");
    } else if (timing.pages != 0) {
        delay = timing.speedMs;
        Note("the GIF frames have different delays: each is shown for its time in pages of " +
             std::to_string(delay) + " ms" +
             (timing.exact ? ""
                           : " (to the nearest page, so that the file stays within " +
                                 std::to_string(kMaxPagesWritten) + " pages)"));
    } else if (!delayGiven) {
        bool differ = false;
        // Asked after the loop, when the source has seen each frame. A result of 0 leaves the
        // delay as the options set it.
        const uint32_t gifDelay = source.CommonGifDelay(&differ);
        if (gifDelay != 0) {
            // An empty reason means the delay is accepted. Otherwise the note gives the reason and
            // the earlier delay is kept.
            const std::string why = DelayRefusal(gifDelay);
            if (why.empty()) {
                delay = gifDelay;
                if (differ) {
                    Note("the GIF frames have different delays; a FLIC file has one: " +
                         std::to_string(delay) + " ms, the most common, is used");
                }
            } else {
                Note("the GIF's delay of " + std::to_string(gifDelay) + " ms is refused (" + why +
                     "); " + std::to_string(delay) + " ms is used");
            }
        }
    }
    // The speed must be set before Finish, and could not be set sooner because the delay has only
    // just been settled.
    writer.SetSpeed(SpeedForFormat(delay, format));
    const Result finished = writer.Finish();
    if (finished != RESULT_SUCCESS) return FailWriter(path, "cannot finish", finished);
    // The statistics are read after Finish, when the file is complete.
    if (writer.stats().coloursRounded) NoteRoundedColours(path);
    if (key.given) Note(TransparentKeyNote(keyIndices));
    // Declared at function level, so the lock is held through Commit and released on return.
    FileLock replaced;
    if (!LockReplacedOutput(path, &replaced, &error)) return Fail(path, error);
    if (!staged.Commit(&error)) return Fail(path, error);
    // The delay is converted to the format's speed and back, so the summary shows what the file
    // holds, which can differ from the milliseconds asked for.
    Summary(ShownOutput(path) + ": created with " + std::to_string(pages) + " page" +
            (pages == 1 ? "" : "s") + " of " + SizeText(width, height) + " (" + FormatName(format) +
            ", " + std::to_string(writer.stats().bytes) + " bytes), " +
            DelayText(MillisecondsOfSpeed(SpeedForFormat(delay, format), format)) +
            (stamp ? ", with a postage stamp" : ""));
    return kExitOk;
}
