// flic sheet: every page as a thumbnail in a grid, labelled with its page number, so that the
// whole animation is one picture (an RGB PNG, since pages have palettes of their own).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/base/options.h"
#include "tools/base/progress.h"
#include "tools/base/report.h"
#include "tools/base/shown_names.h"
#include "tools/commands/commands.h"
#include "tools/commands/jobs_option.h"
#include "tools/commands/ordered_pipeline.h"
#include "tools/commands/page_outputs.h"
#include "tools/commands/read_mode.h"
#include "tools/files/output_paths.h"
#include "tools/files/staged_file.h"
#include "tools/hosting/page_range.h"
#include "tools/hosting/page_reader.h"
#include "tools/images/digit_font.h"
#include "tools/images/png_io.h"
#include "tools/images/transparency.h"

namespace {

constexpr int64_t kDefaultColumns = 8;
constexpr int64_t kDefaultThumbWidth = 160;
// The gap to the right of and below each cell, added once more at the left and top of the sheet,
// so that the border around the whole is as wide as the gaps inside.
constexpr int kPadding = 4;
constexpr int kLabelScale = 2;
// The 4 extra pixels are the margin of the label: it is drawn 2 below the thumbnail, which leaves
// 2 under the digits.
constexpr int kLabelHeight = kDigitHeight * kLabelScale + 4;
constexpr uint8_t kSheetColour[3] = {40, 40, 40};
constexpr uint8_t kLabelColour[3] = {235, 235, 235};
// A sheet larger than this many pixels would take more memory than is sensible.
constexpr uint64_t kMaxSheetPixels = uint64_t{1} << 26;  // 192 MB of RGB

// Sizes in pixels, but for the two cell counts. RunSheet fills it before the pipeline starts and
// nothing changes it afterwards, so the drawing threads read it without a lock. `width` is also
// the length of a row in both the sheet and its alpha.
struct Layout {
    int thumbWidth = 0;
    int thumbHeight = 0;
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
};

// Each thumbnail pixel is the average of the page pixels it covers; with a clear index, of
// those it covers that show something, and `alpha` (one byte a sheet pixel) says how many.
void DrawThumbnail(const LoadedPicture& page, const Layout& layout, int left, int top,
                   std::vector<uint8_t>* sheet, int clearIndex, std::vector<uint8_t>* alpha) {
    for (int ty = 0; ty < layout.thumbHeight; ++ty) {
        // Each row's end is computed by the same formula as the next row's start, so no page row
        // is skipped or counted twice. A page 10 high drawn 3 high gives rows 0 to 2, 3 to 5 and 6
        // to 9. The product is taken in 64 bits and only the quotient narrowed.
        const uint32_t y0 = static_cast<uint32_t>(uint64_t{page.height} * ty / layout.thumbHeight);
        uint32_t y1 = static_cast<uint32_t>(uint64_t{page.height} * (ty + 1) / layout.thumbHeight);
        // With more thumbnail rows than page rows, the two bounds can be equal. One row is then
        // sampled all the same, which keeps `count` below from being zero; x1 is treated alike.
        y1 = std::max(y1, y0 + 1);
        for (int tx = 0; tx < layout.thumbWidth; ++tx) {
            const uint32_t x0 =
                static_cast<uint32_t>(uint64_t{page.width} * tx / layout.thumbWidth);
            uint32_t x1 =
                static_cast<uint32_t>(uint64_t{page.width} * (tx + 1) / layout.thumbWidth);
            x1 = std::max(x1, x0 + 1);
            uint64_t sum[3] = {0, 0, 0};
            uint64_t shown = 0;
            // A deep-colour page has its colours in `rgb` and no clear index.
            const bool deep = !page.rgb.empty();
            for (uint32_t y = y0; y < y1; ++y) {
                const size_t rowStart = static_cast<size_t>(y) * page.width;
                const uint8_t* row = deep ? nullptr : page.pixels.data() + rowStart;
                for (uint32_t x = x0; x < x1; ++x) {
                    // A clear pixel enters neither the sum nor `shown`, so its palette colour does
                    // not tint the edge of what is visible.
                    if (!deep && row[x] == clearIndex) continue;
                    const uint8_t* rgb = deep ? page.rgb.data() + 3 * (rowStart + x)
                                              : page.paletteRgb.data() + 3 * row[x];
                    for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
                    ++shown;
                }
            }
            const uint64_t count = uint64_t{y1 - y0} * (x1 - x0);
            // The index of the pixel, not of a byte: the sheet has three bytes for each, the alpha
            // one.
            const size_t at = static_cast<size_t>(top + ty) * layout.width + left + tx;
            uint8_t* pixel = sheet->data() + 3 * at;
            for (int c = 0; c < 3; ++c) {
                // Divided by the pixels that show, not by all that are covered, and rounded to the
                // nearest. Where none shows, the colour is black and the division by zero is
                // avoided.
                pixel[c] = shown == 0 ? 0 : static_cast<uint8_t>((sum[c] + shown / 2) / shown);
            }
            if (alpha != nullptr) {
                (*alpha)[at] = static_cast<uint8_t>((255 * shown + count / 2) / count);
            }
        }
    }
}

}  // namespace

// Checks the options first, then opens the file, then fixes the layout, and only then allocates
// and draws. The sheet is held in memory until the last cell is done, so a page that fails to load
// ends the command before WriteRgbPng is reached.
int RunSheet(const Args& args) {
    Arguments parsed;
    std::string error;
    if (!ParseArguments(args,
                        {{"pages", true},
                         {"columns", true},
                         {"width", true},
                         {"transparent", true},
                         {"jobs", true},
                         kStrictOption},
                        &parsed, &error)) {
        return UsageError("sheet", error);
    }
    if (parsed.positional.size() != 2) return UsageError("sheet", "expected FILE and OUT.png");
    PageRange range;
    int clearIndex = kNoTransparentIndex;
    int jobs = 1;
    int status = kExitOk;
    if (!ParsePageOutputOptions("sheet", parsed, &range, &clearIndex, &jobs, &status)) {
        return status;
    }
    int64_t columns = kDefaultColumns;
    if (const std::string* text = parsed.Value("columns")) {
        if (!ParseInteger(*text, 1, 1000, &columns)) {
            return UsageError("sheet",
                              "--columns wants a number from 1 to 1000, not '" + *text + "'");
        }
    }
    int64_t thumbWidth = kDefaultThumbWidth;
    if (const std::string* text = parsed.Value("width")) {
        if (!ParseInteger(*text, 8, 4096, &thumbWidth)) {
            return UsageError("sheet", "--width wants pixels from 8 to 4096, not '" + *text + "'");
        }
    }
    const std::string& out = parsed.positional[1];
    if (!CheckImageOutput("sheet", out, parsed.positional[0], OutputFormat::kPng)) {
        return kExitFailure;
    }
    std::string path;
    const FilterModule* module = nullptr;
    const int found = InputAndModule(parsed.positional[0], &path, &module);
    if (found != kExitOk) return found;
    PageReader reader(*module, ReadModeOf(parsed));
    const int opened = OpenPageRange(reader, path, &range);
    if (opened != kExitOk) return opened;
    if (!TransparentIndexApplies(reader, path, clearIndex)) return kExitFailure;
    // A page in flight holds the page.
    jobs = JobsForPages(jobs, 1 * uint64_t{static_cast<uint32_t>(reader.info().width)} *
                                  static_cast<uint32_t>(reader.info().height));
    const int64_t count = range.last - range.first + 1;
    const auto pageWidth = static_cast<uint32_t>(reader.info().width);
    const auto pageHeight = static_cast<uint32_t>(reader.info().height);
    // The thumbnail height is found by dividing by the page width, so this has to come first.
    if (pageWidth == 0 || pageHeight == 0) return Fail(path, "has pages without pixels");

    // Thumbnails no wider than --width and never larger than the page.
    Layout layout;
    layout.thumbWidth = static_cast<int>(std::min<int64_t>(thumbWidth, pageWidth));
    // Keeps the page's proportions, rounded to the nearest pixel. A very flat page would round to
    // nothing: 1000 x 2 at width 160 gives (320 + 500) / 1000 = 0, which becomes 1.
    layout.thumbHeight = static_cast<int>(std::max<uint64_t>(
        1, (uint64_t{pageHeight} * layout.thumbWidth + pageWidth / 2) / pageWidth));
    // A range shorter than a row gets only as many columns as it has pages. `count` must be at
    // least 1 here, since the next line divides by the result.
    layout.columns = static_cast<int>(std::min(columns, count));
    // Rounded up for a last row that is partly filled: 10 pages in 8 columns take (10 + 7) / 8 = 2
    // rows.
    layout.rows = static_cast<int>((count + layout.columns - 1) / layout.columns);
    // Cells are wide enough for the longest page number even under tiny pages.
    const int labelRoom = DigitsWidth(std::to_string(range.last), kLabelScale);
    // For thumbnails 160 wide with narrower labels a cell is 164 wide, and 8 columns make a sheet
    // of 8 * 164 + 4 = 1316.
    const uint64_t cellWidth = std::max(layout.thumbWidth, labelRoom) + kPadding;
    const uint64_t cellHeight = layout.thumbHeight + kLabelHeight + kPadding;
    const uint64_t width = cellWidth * layout.columns + kPadding;
    const uint64_t height = cellHeight * layout.rows + kPadding;
    // Tested on the 64-bit values, before they are narrowed to int and before the sheet is
    // allocated.
    if (width * height > kMaxSheetPixels || width > 65535 || height > 65535) {
        return Fail(out, "a sheet of " + std::to_string(width) + " x " + std::to_string(height) +
                             " is too large; use --pages, --columns or a smaller --width");
    }
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    std::vector<uint8_t> sheet(3 * width * height);
    // The whole sheet gets the background colour, which stays visible in the gaps, behind the
    // labels and in unused cells of the last row.
    for (size_t i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) sheet[3 * i + c] = kSheetColour[c];
    }
    // With a clear index the sheet gets an alpha channel: opaque but where thumbnails are clear.
    std::vector<uint8_t> alpha;
    // Left empty without a clear index; after the pipeline, that emptiness decides between an RGB
    // and an RGBA file.
    if (clearIndex != kNoTransparentIndex) alpha.assign(width * height, 255);

    // Pages are decoded in order; their thumbnails are drawn on several threads, each into its
    // own cell of the sheet, and the labels in order.
    Progress progress("sheet", count);
    // What one page carries from the loading step to the drawing step. The label step is given
    // only the cell's number and works out the position again.
    struct Cell {
        LoadedPicture picture;
        int left = 0;
        int top = 0;
    };
    // Cells run left to right, then down. With 8 columns, cell 10 is in column 2 of row 1; cells
    // 164 wide put its left edge at 4 + 2 * 164 = 332.
    auto cellOf = [&](int64_t cell, Cell* c) {
        c->left = kPadding + static_cast<int>(cellWidth * (cell % layout.columns));
        c->top = kPadding + static_cast<int>(cellHeight * (cell / layout.columns));
    };
    // Only the first step, which runs in order, uses the reader. The vectors drawn into keep their
    // size until the pipeline has ended, so the threads' pointers into them stay valid.
    const int ended = RunOrderedPipeline<Cell, int64_t>(
        jobs, count,
        [&](int64_t cell, Cell* c) {
            cellOf(cell, c);
            return LoadPageOrFail(reader, path, range.first + cell, &c->picture);
        },
        [&](Cell& c) {
            // Cells are disjoint, in the sheet and in its alpha alike.
            DrawThumbnail(c.picture, layout, c.left, c.top, &sheet, clearIndex,
                          clearIndex == kNoTransparentIndex ? nullptr : &alpha);
            // Drawing reports no failure and leaves its result in the sheet, so the value handed
            // on means nothing.
            return int64_t{0};
        },
        [&](int64_t cell, int64_t&) {
            Cell c;
            cellOf(cell, &c);
            const std::string label = std::to_string(range.first + cell);
            // The label is centred over the cell without its trailing gap. It lies below the
            // cell's own thumbnail, clear of the cells that other threads may still be drawing.
            const int cellInside = static_cast<int>(cellWidth) - kPadding;
            const int labelLeft = c.left + (cellInside - DigitsWidth(label, kLabelScale)) / 2;
            DrawDigits(&sheet, layout.width, layout.height, labelLeft,
                       c.top + layout.thumbHeight + 2, label, kLabelScale, kLabelColour);
            progress.Update(cell + 1);
            return kExitOk;
        });
    if (ended != kExitOk) return ended;
    if (!alpha.empty()) {
        // The colours and the alpha are kept apart while drawing and interleaved here, pixel by
        // pixel, into four bytes each.
        std::vector<uint8_t> rgba(4 * width * height);
        for (size_t i = 0; i < width * height; ++i) {
            std::copy_n(&sheet[3 * i], 3, &rgba[4 * i]);
            rgba[4 * i + 3] = alpha[i];
        }
        sheet = std::move(rgba);
    }
    // The last argument has to agree with the bytes a pixel has in `sheet`: four if there is an
    // alpha, otherwise three.
    if (!WriteRgbPng(out, static_cast<uint32_t>(width), static_cast<uint32_t>(height), sheet,
                     &error, !alpha.empty())) {
        return Fail(out, error);
    }
    Summary(ShownName(path) + ": sheet of " + std::to_string(count) + " page" +
            (count == 1 ? "" : "s") + " (" + std::to_string(layout.columns) + " column" +
            (layout.columns == 1 ? "" : "s") + ") written to " + ShownOutput(out) + ", " +
            std::to_string(width) + " x " + std::to_string(height));
    return kExitOk;
}
