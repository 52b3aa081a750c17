// libflic as a program that links it sees it: an arbitrary file opened from memory, every page
// read as indices and as RGB (which must be the indices through the page's palette), the damage
// report, the stamp; then the pages that read are written again with libflic's writer, in the
// type the input's last byte chooses, and read back equal (an FLI file keeps six bits a colour).
#include <flic/flic.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_host.h"

namespace {

using flicfuzz::Bytes;
using flicfuzz::Expect;

// Options at the end of the input: the type to write back (bit 0: FLI where it fits).
constexpr size_t kOptionBytes = 1;
// Pages and pixels read for a check: enough to reach deltas on deltas, few enough for speed.
constexpr uint32_t kMaxPages = 16;
constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

struct ReadPage {
    Bytes pixels;
    Bytes palette;
};

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) {
        if (flic_open_memory(data, size, &reader_) != FLIC_OK) reader_ = nullptr;
    }
    ~Reader() {
        if (reader_ != nullptr) flic_close(reader_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    flic_reader* get() const { return reader_; }

  private:
    flic_reader* reader_ = nullptr;
};

struct Collected {
    Bytes bytes;
};

int Collect(void* user, uint64_t offset, const void* data, size_t count) {
    auto* c = static_cast<Collected*>(user);
    if (offset + count > c->bytes.size()) c->bytes.resize(offset + count);
    std::memcpy(c->bytes.data() + offset, data, count);
    return 0;
}

// The pages of `r` that read, from page 0 up to the first that does not; each checked against
// its RGB reading.
std::vector<ReadPage> ReadPages(flic_reader* r, const flic_info& info, uint32_t pages) {
    std::vector<ReadPage> read;
    const size_t size = size_t{info.width} * info.height;
    Bytes rgb(size * 3);
    for (uint32_t n = 0; n < pages; ++n) {
        ReadPage page{Bytes(size), Bytes(FLIC_PALETTE_BYTES)};
        if (flic_read_page(r, n, page.pixels.data(), info.width, size, page.palette.data()) !=
            FLIC_OK) {
            break;
        }
        Expect(flic_read_page_rgb(r, n, FLIC_PIXELS_RGB, rgb.data(), size_t{info.width} * 3,
                                  rgb.size()) == FLIC_OK,
               "a page that reads as indices does not read as RGB");
        for (size_t k = 0; k < size; ++k) {
            Expect(std::memcmp(&rgb[3 * k], &page.palette[3 * page.pixels[k]], 3) == 0,
                   "an RGB page is not its indices through its palette");
        }
        read.push_back(std::move(page));
    }
    return read;
}

void WriteBackAndCompare(const flic_info& info, const std::vector<ReadPage>& pages, bool fli) {
    flic_write_options options{};
    options.type = fli ? FLIC_FORMAT_FLI : FLIC_FORMAT_FLC;
    options.width = info.width;
    options.height = info.height;
    options.speed = 0;
    Collected out;
    flic_writer* w = nullptr;
    Expect(flic_writer_open_callback(Collect, &out, &options, &w) == FLIC_OK,
           "the writer refuses a picture the reader read");
    for (const ReadPage& page : pages) {
        Expect(flic_writer_add_page(w, page.pixels.data(), info.width, page.pixels.size(),
                                    page.palette.data()) == FLIC_OK,
               "the writer refuses a page the reader read");
    }
    Expect(flic_writer_finish(w) == FLIC_OK, "the writer cannot finish");
    flic_writer_close(w);

    Reader back(out.bytes.data(), out.bytes.size());
    Expect(back.get() != nullptr, "what the writer wrote does not open");
    flic_info written{};
    Expect(flic_get_info(back.get(), &written) == FLIC_OK && written.pages == pages.size() &&
               written.width == info.width && written.height == info.height,
           "what the writer wrote has another size or page count");
    const std::vector<ReadPage> again =
        ReadPages(back.get(), written, static_cast<uint32_t>(pages.size()));
    Expect(again.size() == pages.size(), "a page the writer wrote does not read");
    for (size_t n = 0; n < pages.size(); ++n) {
        Expect(again[n].pixels == pages[n].pixels, "a page written reads back as another picture");
        Bytes colours = pages[n].palette;
        if (fli) {
            for (uint8_t& c : colours) c &= 0xFC;
        }
        Expect(again[n].palette == colours, "a page written reads back in other colours");
    }
    size_t count = 0;
    Expect(flic_check(back.get(), nullptr, 0, &count, nullptr) == FLIC_OK && count == 0,
           "what the writer wrote is damaged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > flicfuzz::kMaxInputBytes) return 0;
    const flicfuzz::Input input(data, size, kOptionBytes);
    const Bytes& file = input.file();
    Reader reader(file.data(), file.size());
    if (reader.get() == nullptr) return 0;
    flic_info info{};
    Expect(flic_get_info(reader.get(), &info) == FLIC_OK, "an open file gives no information");
    Expect(info.pages <= FLIC_MAX_PAGES, "more pages than a file may hold");
    Expect(uint64_t{info.width} * info.height <= FLIC_MAX_PIXELS, "a picture above the budget");

    size_t count = 0;
    uint32_t notes = 0;
    Expect(flic_check(reader.get(), nullptr, 0, &count, &notes) == FLIC_OK,
           "the damage report fails");
    std::vector<flic_damage> damage(count);
    size_t again = 0;
    Expect(flic_check(reader.get(), damage.data(), damage.size(), &again, &notes) == FLIC_OK &&
               again == count,
           "the damage report differs the second time");
    uint32_t stampWidth = 0, stampHeight = 0;
    if (flic_stamp_size(reader.get(), &stampWidth, &stampHeight) == FLIC_OK) {
        Bytes stamp(size_t{stampWidth} * stampHeight), palette(FLIC_PALETTE_BYTES);
        Expect(flic_read_stamp(reader.get(), stamp.data(), stampWidth, stamp.size(),
                               palette.data()) == FLIC_OK,
               "a stamp of a known size does not read");
    }

    if (uint64_t{info.width} * info.height > kMaxPixels || info.width == 0 || info.height == 0) {
        return 0;
    }
    const std::vector<ReadPage> pages =
        ReadPages(reader.get(), info, std::min(info.pages, kMaxPages));
    if (pages.empty()) return 0;
    const bool fli = (input.Option(0) & 1) != 0 && info.width <= 320 && info.height <= 200;
    WriteBackAndCompare(info, pages, fli);
    return 0;
}
