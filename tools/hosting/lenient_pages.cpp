/*
 * Reads a FLIC file's pages through reader_ and tells the user what had to be passed over. Open
 * gives this object to the reader, whose reports arrive in Passed: some become notes at once,
 * others are gathered by page so that one note covers them all. Open says the unknown chunks after
 * its walk, and the short payloads wait for SayWhatWasPassedOver, at the latest in the destructor.
 * Load needs a successful Open before it.
 */
#include "tools/hosting/lenient_pages.h"

#include <cstring>

#include "container/validate.h"
#include "decode/load.h"
#include "host/kernel.h"
#include "tools/base/report.h"
#include "tools/hosting/record_walk.h"

namespace {

std::string Pages(uint32_t n) {
    return std::to_string(n) + (n == 1 ? " page" : " pages");
}

}  // namespace

// Takes pages counted from 0 and writes them from 1, with runs joined: {0, 1, 2, 5} becomes "1-3,
// 6". It relies on the set being sorted and free of duplicates.
std::string PageList(const std::set<uint32_t>& pages) {
    std::string text;
    // The loop has no step of its own, since the inner while moves `it` past the run: from page 0
    // in the example it stops on 5, with `last` at 2.
    for (auto it = pages.begin(); it != pages.end();) {
        const uint32_t first = *it;
        uint32_t last = first;
        while (++it != pages.end() && *it == last + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(first + 1);
        if (last != first) {
            // In steps: GCC 12 at -O3 warns falsely about "-" + std::string (-Wrestrict).
            text += '-';
            text += std::to_string(last + 1);
        }
    }
    return text;
}

LenientPages::~LenientPages() {
    SayWhatWasPassedOver();
}

Result LenientPages::Open(int32_t file, FileInfoRecord* info) {
    walking_ = true;
    const Result r = reader_.Open(file, this);
    walking_ = false;
    if (r != RESULT_SUCCESS) return r;
    for (const auto& [type, pages] : unknownChunks_) {
        Say("passed over chunks of type " + std::to_string(type) +
            ", which this reader does not know, on " + (pages.size() == 1 ? "page " : "pages ") +
            PageList(pages) + "; their frames show the chunks it knows");
    }
    unknownChunks_.clear();
    if (reader_.steppedOverSound()) {
        Say("stepped over the sound records between the frames ('flic audio' writes the "
            "sound as a WAV file)");
    }
    InfoRequest request{};
    request.fileInfo = info;
    request.pageNumber = 1;
    FlicHeader header = reader_.header();
    // The copy gets the count of pages the reader found, so a header promising 100 pages of which
    // 60 can be read is recorded as 60.
    header.frames = static_cast<uint16_t>(reader_.pages());
    FillFileInfo(header, &request);
    return RESULT_SUCCESS;
}

Result LenientPages::Load(int32_t page, LoadedPicture* out) {
    if (page < 1 || static_cast<uint32_t>(page) > reader_.pages()) return RESULT_BAD_FORMAT;
    const Result r = reader_.Decode(static_cast<uint32_t>(page - 1));
    if (r != RESULT_SUCCESS) return r;
    const FlicDecodeState* state = reader_.state();
    out->width = reader_.header().width;
    out->height = reader_.header().height;
    // A picture loaded again keeps its rows, and changedRows says which of them the step
    // changed, as the module's rows do (page_reader.cpp).
    const size_t area = static_cast<size_t>(out->width) * out->height;
    // Must be worked out before the resize and assign below, which would make both sizes match.
    // When it is false every row starts as changed, whatever the comparison finds.
    const bool sameSize = out->pixels.size() == area && out->changedRows.size() == out->height;
    out->pixels.resize(area);
    out->changedRows.assign(out->height, sameSize ? 0 : 1);
    row_.resize(out->width);
    BitmapRecord canvas = state->canvas;
    for (uint32_t y = 0; y < out->height; ++y) {
        const auto width = static_cast<int32_t>(out->width);
        // A failure here leaves the rows above already updated in `out`, so the picture is then a
        // mix of two pages.
        if (KernelGetRow(&canvas, row_.data(), static_cast<int32_t>(y), width) != width) {
            return RESULT_READ_FAILED;
        }
        uint8_t* to = out->pixels.data() + size_t{out->width} * y;
        // The width test keeps memcmp and memcpy away from the null pointers that empty vectors
        // may give.
        if (out->width > 0 && std::memcmp(to, row_.data(), out->width) != 0) {
            std::memcpy(to, row_.data(), out->width);
            out->changedRows[y] = 1;
        }
    }
    // changedRows speaks of indices alone: a step that changes just the palette leaves the rows of
    // a picture loaded again at 0.
    out->paletteRgb.assign(state->palette, state->palette + kPaletteBytes);
    uint32_t delay = 0;
    // A delay that cannot be worked out does not fail the page, which is given with a delay of 0.
    if (HostDelay(reader_.header(), &delay) != RESULT_SUCCESS) delay = 0;
    out->delay = delay;
    return RESULT_SUCCESS;
}

void LenientPages::Passed(const PassedOver& what) {
    const std::string promise = ": the header promises " + Pages(what.promised) + ", " +
                                std::to_string(what.given) + " can be read";
    switch (what.kind) {
        case PassedOverKind::kUnknownChunk:
            // The set absorbs repeats, so a page with three chunks of one type is listed once.
            unknownChunks_[what.chunkType].insert(what.page);
            break;
        case PassedOverKind::kFileEnds:
            // In a file of 5000 bytes, a record due at 5000 has no byte there and the end is
            // "before" its page; one at 4900 is cut "inside" it.
            if (what.offset >= what.fileLength) {
                Say("the file ends at byte " + std::to_string(what.fileLength) + ", before page " +
                    std::to_string(what.page + 1) + promise);
            } else {
                Say("the file ends at byte " + std::to_string(what.fileLength) + ", inside page " +
                    std::to_string(what.page + 1) + "'s record at offset " +
                    std::to_string(what.offset) + promise);
            }
            break;
        case PassedOverKind::kBadRecord:
            // The reason in brackets needs a record; "it " supplies a subject when the problem is
            // the record's own and not a chunk's.
            Say("page " + std::to_string(what.page + 1) + "'s record at offset " +
                std::to_string(what.offset) + " cannot be read" +
                (what.record != nullptr
                     ? " (" + std::string(what.record->aboutAChunk() ? "" : "it ") +
                           RecordProblem(*what.record) + ")"
                     : std::string()) +
                promise);
            break;
        case PassedOverKind::kShortPayload:
            shortPayloads_.insert(what.page);
            break;
        case PassedOverKind::kChunkDamage:
            // Drawn as far as it fits, as the module draws it; 'flic check' lists it.
            break;
    }
}

void LenientPages::SayWhatWasPassedOver() {
    if (said_) return;
    // Set even when there is nothing to say, so a call made before the last Load silences the
    // short payloads found later.
    said_ = true;
    if (!shortPayloads_.empty()) {
        Say(std::string("payloads that end before their picture does were drawn as far as they "
                        "go on ") +
            (shortPayloads_.size() == 1 ? "page " : "pages ") + PageList(shortPayloads_));
    }
}

void LenientPages::Say(const std::string& text) const {
    // A command that reads a file twice (gif: its colours, then its frames) says it once.
    static std::set<std::string> said;
    // The set is shared by all readers in the process, so the path is part of the key: two files
    // with the same trouble each get their note.
    const std::string note = shownPath_ + ": " + text;
    if (said.insert(note).second) Note(note);
}
