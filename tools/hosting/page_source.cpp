#include "tools/hosting/page_source.h"

#include <algorithm>
#include <thread>

#include "tools/base/report.h"

namespace {

// PNGs read ahead of the page asked for, each on a thread of its own: decoding and counting a
// picture's colours take a fraction of what reducing it takes, so a few keep the reduction fed.
constexpr int kMostReadAhead = 4;

// Browsers play GIF delays of 0 and 1 hundredth as a tenth of a second.
constexpr uint16_t kBrowserShortestDelay = 2;
constexpr uint16_t kBrowserSubstituteDelay = 10;

}  // namespace

PageSource::~PageSource() {
    for (std::future<Loaded>& load : ahead_) load.wait();
}

void PageSource::ReadAhead() {
    // As many as there are cores, up to kMostReadAhead.
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t most = std::clamp<size_t>(cores, 1, kMostReadAhead);
    launched_ = std::max(launched_, next_);
    while (ahead_.size() < most && launched_ < inputs_.size() && inputs_[launched_] != "-" &&
           !IsGifFile(inputs_[launched_])) {
        ahead_.push_back(std::async(std::launch::async, [path = inputs_[launched_]] {
            Loaded loaded;
            loaded.ok = LoadIndexedImage(path, &loaded.image, &loaded.note, &loaded.error);
            return loaded;
        }));
        ++launched_;
    }
}

bool PageSource::Next(SourcePage* out, std::string* error) {
    error->clear();
    out->repeat = false;
    for (;;) {
        if (gif_) {
            GifFrame frame;
            if (gif_->Next(&frame, error)) {
                ++gifFrame_;
                out->name = gifPath_ + " frame " + std::to_string(gifFrame_);
                out->image = std::move(frame.image);
                out->repeat = frame.repeat;
                const uint16_t played = frame.delayHundredths < kBrowserShortestDelay
                                            ? kBrowserSubstituteDelay
                                            : frame.delayHundredths;
                ++gifDelays_[played * 10u];
                if (notesEach_ && !frame.note.empty()) Note(frame.note);
                return true;
            }
            if (!error->empty()) {
                *error = gifPath_ + ": " + *error;
                return false;
            }
            if (gifFrame_ == 0) {
                *error = gifPath_ + ": the GIF has no frames";
                return false;
            }
            if (gif_->cutShort()) {
                Note(gifPath_ + ": the file ends early; its " + std::to_string(gifFrame_) +
                     " whole frame" + (gifFrame_ == 1 ? " is" : "s are") + " used");
            }
            gif_.reset();
        }
        if (next_ == inputs_.size()) return false;
        if (inputs_[next_] == "-") {
            // Images are opened by name, twice when the pages share a palette.
            *error =
                "-: images are read from files, not from standard input; save the image "
                "to a file and name it";
            return false;
        }
        if (!IsGifFile(inputs_[next_])) {
            ReadAhead();  // the first read ahead is this one
            const std::string& path = inputs_[next_++];
            Loaded loaded = ahead_.front().get();
            ahead_.pop_front();
            if (!loaded.ok) {
                *error = path + ": " + loaded.error;
                return false;
            }
            if (notesEach_ && !loaded.note.empty()) Note(loaded.note);
            out->image = std::move(loaded.image);
            out->name = path;
            return true;
        }
        const std::string& path = inputs_[next_++];
        gif_ = std::make_unique<GifReader>();
        gifPath_ = path;
        gifFrame_ = 0;
        if (!gif_->Open(path, error)) {
            *error = path + ": " + *error;
            return false;
        }
    }
}

bool PageSource::CountKnown() const {
    for (const std::string& path : inputs_) {
        if (IsGifFile(path)) return false;
    }
    return true;
}

uint32_t PageSource::CommonGifDelay(bool* differ) const {
    *differ = gifDelays_.size() > 1;
    uint32_t best = 0;
    int64_t bestCount = 0;
    for (const auto& [delay, count] : gifDelays_) {
        if (count > bestCount) {
            best = delay;
            bestCount = count;
        }
    }
    return best;
}
