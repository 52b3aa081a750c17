#include "tools/hosting/page_source.h"

#include "tools/base/report.h"

namespace {

// Browsers play GIF delays of 0 and 1 hundredth as a tenth of a second.
constexpr uint16_t kBrowserShortestDelay = 2;
constexpr uint16_t kBrowserSubstituteDelay = 10;

}  // namespace

bool PageSource::Next(SourcePage* out, std::string* error) {
    error->clear();
    for (;;) {
        if (gif_) {
            GifFrame frame;
            if (gif_->Next(&frame, error)) {
                ++gifFrame_;
                out->name = gifPath_ + " frame " + std::to_string(gifFrame_);
                out->image = std::move(frame.image);
                const uint16_t played = frame.delayHundredths < kBrowserShortestDelay
                                            ? kBrowserSubstituteDelay
                                            : frame.delayHundredths;
                ++gifDelays_[played * 10u];
                if (!frame.note.empty()) Note(frame.note);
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
        const std::string& path = inputs_[next_++];
        if (IsGifFile(path)) {
            gif_ = std::make_unique<GifReader>();
            gifPath_ = path;
            gifFrame_ = 0;
            if (!gif_->Open(path, error)) {
                *error = path + ": " + *error;
                return false;
            }
            continue;
        }
        std::string note;
        if (!LoadIndexedImage(path, &out->image, &note, error)) {
            *error = path + ": " + *error;
            return false;
        }
        if (!note.empty()) Note(note);
        out->name = path;
        return true;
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
